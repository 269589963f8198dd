// Platform speed: the key-waiting test on a terminal with no key waiting, and
// BIOS-path character output with standard output not a terminal.
//
// Run with standard output redirected (the transcript mode) and the report
// sent elsewhere:
//   platform_bench --benchmark_out=/dev/stderr --benchmark_out_format=console >/dev/null
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/console/console.h"
#include "platform/pc/machine.h"

namespace {

using namespace vorna;

void AttachScratchMachine() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string path = "/tmp/vorna-bench-" + std::to_string(getpid()) + ".img";
  std::string error;
  if (!pc::Attach(path, &error)) std::abort();
  pc::PowerOn();
  unlink(path.c_str());
}

void BM_KeyPressedOnTerminal(benchmark::State& state) {
  AttachScratchMachine();
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int saved_stdin = dup(0);
  dup2(slave, 0);
  console::Init();  // stdin is a terminal: keys from it, polled
  for (auto _ : state) benchmark::DoNotOptimize(console::KeyPressed());
  console::Shutdown();
  dup2(saved_stdin, 0);
  close(saved_stdin);
  close(slave);
  close(master);
}
BENCHMARK(BM_KeyPressedOnTerminal);

void BM_BiosOutputTranscript(benchmark::State& state) {
  AttachScratchMachine();
  console::Init();
  console::SetDirectVideo(false);
  const std::string line(79, 'x');
  for (auto _ : state) {
    console::Write(line);
    console::WriteChar('\n');
    console::WriteChar('\r');
  }
  state.SetItemsProcessed(state.iterations() * 81);
  console::Shutdown();
}
BENCHMARK(BM_BiosOutputTranscript);

}  // namespace

BENCHMARK_MAIN();
