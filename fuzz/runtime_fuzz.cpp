// Fuzz target: ExecuteStatement on any statement text of up to 255
// characters, on a freshly initialised runtime. A statement executes, fails
// as a recorded statement error, or ends the program through a defined stop:
// STOP/END (0), the graphics library's refusal (1) or an arithmetic run-time
// error (200, 205, 207). Anything else, a crash or a hang is a finding.
//
// Statements that would reach outside the test directory or wait for real
// time are left out: BEEP (its duration is a real wait), OPEN with a path
// separator or CHR$ in it (a file name could then leave the directory), and
// INPUT in texts long enough that the executor's per-word polling could use
// up the queued keys (the line editor then waits for a key for ever).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "eval/eval.h"
#include "fuzz/scratch_machine.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/graphics/graphics.h"
#include "platform/pc/machine.h"
#include "runtime/runtime.h"

namespace {

constexpr int kQueuedKeys = 60;
constexpr int kMaxWordsWithInput = 24;

// The directory statements run in, and the fuzzer's own: libFuzzer reads
// and writes its corpus by relative paths between runs, so each run goes to
// the scratch directory and back.
int scratch_dir = -1;
int fuzzer_dir = -1;

void SetUpOnce() {
  static const bool done = [] {
    const std::string dir = vorna::fuzzing::MakeScratchMachine("runtime");
    scratch_dir = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    fuzzer_dir = open(".", O_RDONLY | O_DIRECTORY);
    if (scratch_dir < 0 || fuzzer_dir < 0) __builtin_trap();
    setenv("COMSPEC", "/bin/true", 1);  // SHELL runs nothing
    if (freopen("/dev/null", "r", stdin) == nullptr) __builtin_trap();
    vorna::graphics::RegisterBgiDriver();
    return true;
  }();
  (void)done;
}

int CountWords(const vorna::Text255& text) {
  using namespace vorna::runtime;
  State().scan.statement_text = NormaliseStatement(text);
  State().scan.scan_position = 1;
  int n = 0;
  while (!NextWord().empty()) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorna;
  SetUpOnce();
  const Text255 text(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string upper = vorna::fuzzing::Upper(text.view());
  if (upper.find("BEEP") != std::string::npos) return 0;
  if (upper.find("OPEN") != std::string::npos && (upper.find_first_of("/\\") != std::string::npos ||
                                                  upper.find("CHR$") != std::string::npos)) {
    return 0;
  }
  if (upper.find("INPUT") != std::string::npos && CountWords(text) > kMaxWordsWithInput) return 0;

  if (fchdir(scratch_dir) != 0) __builtin_trap();
  console::InitHeadless();
  for (int i = 0; i < kQueuedKeys; ++i) console::PushKey(13);
  eval::Eval().random_seed = 0;
  runtime::InitRuntime();
  try {
    runtime::ExecuteStatement(text);
  } catch (const dos::Halt& halt) {
    const int s = halt.status;
    if (s != 0 && s != 1 && s != 200 && s != 205 && s != 207) __builtin_trap();
  }
  if (runtime::State().nesting_depth != 0) __builtin_trap();
  runtime::CloseOpenChannels();
  if (fchdir(fuzzer_dir) != 0) __builtin_trap();
  return 0;
}
