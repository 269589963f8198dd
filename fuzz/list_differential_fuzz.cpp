// Fuzz target: a statement list run twice, the evaluator's shortcuts on and
// then off (tests/support/list_differential.h); any difference in what the
// runs leave is a finding. The first byte chooses the list: even, the next
// eight bytes seed the random list generator (tests/support/random_lists.h);
// odd, the rest of the input is the list itself.
//
// A list taken as it is must not wait or reach outside the scratch
// directory, and must do the same in both runs when the shortcuts are
// right. Left out are lists with INPUT (its line editor waits for a key;
// an empty key queue reads as Enter only to ReadKey), BEEP, SHELL or
// RANDOMIZE (seeded from the clock) in a line that does not start with OPEN
// (OPEN takes its whole line, FOR INPUT included), looked for in the
// line's letters alone, as the words of an argument are joined ("INP UT");
// lists that RUN a text and build texts with CONCAT$, CHR$, LEFT$, RIGHT$ or
// MID$ (they could build such a statement); and lists that OPEN a file and
// hold a path separator or CHR$ (a file name could leave the directory).
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/scratch_machine.h"
#include "tests/support/list_differential.h"
#include "tests/support/random_lists.h"

namespace {

std::string g_run_dir;

void SetUpOnce() {
  static const bool done = [] {
    g_run_dir = vorna::fuzzing::MakeScratchMachine("list-differential") + "/run";
    setenv("COMSPEC", "/bin/true", 1);
    if (freopen("/dev/null", "r", stdin) == nullptr) __builtin_trap();
    return true;
  }();
  (void)done;
}

// The letters of a text, upper case.
std::string Letters(std::string_view s) {
  std::string letters;
  for (const char c : vorna::fuzzing::Upper(s)) {
    if (c >= 'A' && c <= 'Z') letters += c;
  }
  return letters;
}

bool Runnable(std::string_view list) {
  const std::string upper = vorna::fuzzing::Upper(list);
  if (upper.find("OPEN") != std::string::npos && (upper.find_first_of("/\\") != std::string::npos ||
                                                  upper.find("CHR$") != std::string::npos)) {
    return false;
  }
  const std::string letters = Letters(list);
  if (letters.find("RUN") != std::string::npos) {
    for (const char* builder : {"CONCAT", "CHR", "LEFT", "RIGHT", "MID"}) {
      if (letters.find(builder) != std::string::npos) return false;
    }
  }
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::string upper_line = vorna::fuzzing::Upper(line);
    const std::size_t first = upper_line.find_first_not_of(' ');
    if (first != std::string::npos && upper_line.compare(first, 5, "OPEN ") == 0) continue;
    const std::string line_letters = Letters(line);
    for (const char* word : {"INPUT", "BEEP", "SHELL", "RANDOMI"}) {
      if (line_letters.find(word) != std::string::npos) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  SetUpOnce();
  std::string list;
  if (data[0] % 2 == 0) {
    std::uint64_t seed = 0;
    for (std::size_t i = 1; i < size && i <= 8; ++i) seed = seed << 8 | data[i];
    list = vorna::testing::RandomList(seed);
  } else {
    list.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!Runnable(list)) return 0;
  }
  const vorna::testing::ListOutcome fast = vorna::testing::RunListOnce(list, true, g_run_dir);
  const vorna::testing::ListOutcome exact = vorna::testing::RunListOnce(list, false, g_run_dir);
  const std::string difference = vorna::testing::FirstDifference(fast, exact);
  if (!difference.empty()) {
    std::fprintf(stderr, "shortcuts differ: %s\n--- list\n%s---\n", difference.c_str(),
                 list.c_str());
    __builtin_trap();
  }
  return 0;
}
