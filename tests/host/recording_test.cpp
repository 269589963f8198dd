// A recording (vorna run --record) played back by Debian's asciinema shows
// the screen the run ended with: `asciinema cat` (under script(1), as it
// wants a terminal) feeds a libvterm terminal, whose cells are compared with
// the machine's text memory, colours and cursor included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/host/vterm_screen.h"
#include "tests/support/machine_fixture.h"

namespace vorna::testing {
namespace {

namespace fs = std::filesystem;

class RecordingTest : public MachineTest {};

TEST_F(RecordingTest, PlayedBackRecordingEndsOnTheFinalScreen) {
#if !VORNA_HAVE_VTERM
  GTEST_SKIP() << "libvterm not installed: the played-back screen cannot be read";
#else
  if (std::system("asciinema --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "asciinema not installed (Debian package asciinema): no playback";
  }
  if (std::system("script --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "script(1) not installed (util-linux): asciinema cat needs a terminal";
  }
  fs::copy_file(fs::path(VORNA_SOURCE_DIR) / "examples" / "colours.bas",
                fs::path(dir()) / "colours.bas");
  // In both clocks: the recording is a presentation of the run, not of time.
  for (const char* time : {"--virtual-time", "--warn"}) {
    SCOPED_TRACE(time);
    const ProgramResult run =
        RunBuiltProgram("vorna", {"run", time, "--record", "run.cast", "colours.bas"}, "x", dir());
    ASSERT_EQ(run.status, 0) << run.err;
    const ProgramResult played = RunBuiltProgram(
        "/bin/sh", {"-c", "script -qfec 'asciinema cat run.cast' /dev/null </dev/null"}, "", dir());
    ASSERT_EQ(played.status, 0) << played.err;
    host::Emulator terminal(25, 80);
    terminal.Feed(played.out);

    host::Screen machine;
    const ProgramResult raw = RunBuiltProgram("vorna", {"screen", "--raw"}, "", dir());
    ASSERT_EQ(raw.out.size(), sizeof machine.text);
    std::memcpy(machine.text, raw.out.data(), sizeof machine.text);
    const ProgramResult state = RunBuiltProgram("vorna", {"machine"}, "", dir());
    const std::size_t at = state.out.find("cursor      column ");
    ASSERT_NE(at, std::string::npos) << state.out;
    ASSERT_EQ(std::sscanf(state.out.c_str() + at, "cursor      column %d, row %d",
                          &machine.cursor_column, &machine.cursor_row),
              2);
    host::TerminalShape shape;
    shape.bottom_right_safe = true;
    host::ExpectShows(terminal, shape, machine);
  }
#endif
}

}  // namespace
}  // namespace vorna::testing
