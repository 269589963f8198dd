// Fuzz target: a statement list run twice, the evaluator's shortcuts on and
// then off (tests/support/list_differential.h); any difference in what the
// runs leave is a finding. The first byte chooses the list: even, the next
// eight bytes seed the random list generator (tests/support/random_lists.h);
// odd, the rest of the input is the list itself.
//
// A list taken as it is must not wait or reach outside the scratch
// directory, and must do the same in both runs when the shortcuts are
// right: lists that mention BEEP, INPUT, INKEY, SHELL or RANDOMIZE (seeded
// from the clock) are left out, and so is OPEN together with a path
// separator or CHR$ (a file name could then leave the directory).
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

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

bool Runnable(std::string_view list) {
  const std::string upper = Upper(list);
  for (const char* word : {"BEEP", "INPUT", "INKEY", "SHELL", "RANDOMI"}) {
    if (upper.find(word) != std::string::npos) return false;
  }
  return upper.find("OPEN") == std::string::npos ||
         (upper.find_first_of("/\\") == std::string::npos &&
          upper.find("CHR$") == std::string::npos);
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
