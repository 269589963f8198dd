// The pop-up hotkey in a real terminal: popstore resident, basrun waiting in
// INPUT inside a tmux pane, and the keys sent by tmux as a terminal sends
// them (Alt + keypad "+" arrives as ESC ESC O k in application keypad mode).
// Checks what the person at the terminal sees and what ends in CANVAS.DAT.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "handoff/resident_data.h"
#include "platform/pc/machine.h"
#include "tests/resident/resident_fixture.h"
#include "tests/support/shell.h"

namespace vorna::resident {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPopupText = "Hello, world";
// Row and column (1-based) where basrun's embedded program puts its INPUT
// field: read from CANVAS.DAT.
constexpr int kFieldColumn = 12;
constexpr int kFieldRow = 5;
// Long enough for several timer ticks of the resident: a pop-up that is
// going to happen has happened by then.
constexpr int kSettleMs = 400;

using testing::HaveTmux;
using testing::Shell;

std::string Trimmed(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A resident popstore and a private tmux server with one 80 x 25 pane that
// runs basrun in the test's directory on the test's machine image. The
// server goes first at tear-down, then every resident the test started.
class HotkeyTerminalTest : public ResidentProgramTest {
 protected:
  void SetUp() override {
    ResidentProgramTest::SetUp();
    if (HasFatalFailure()) return;
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    // A socket of its own in the test's directory: a private server, and
    // nothing left behind once the directory goes.
    socket_ = dir() + "/tmux.socket";
  }
  void TearDown() override {
    if (!socket_.empty()) testing::StopTmux(socket_);
    ResidentProgramTest::TearDown();
  }

  std::string Tmux(const std::string& args) { return testing::Tmux(socket_, args); }

  // basrun in the pane; its exit status lands in the file "status".
  void StartBasrun() {
    const std::string image = dir() + "/machine.img";
    const std::string script = "VORNA_MACHINE=" + image + " " + testing::BinPath("basrun") +
                               "; echo $? > " + dir() + "/status.tmp; mv " + dir() +
                               "/status.tmp " + dir() + "/status; exec sleep 60";
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -c '" + dir() + "' \"sh -c '" + script + "'\"");
  }

  std::string PaneRow(int row) {
    return Trimmed(
        Tmux("capture-pane -p -S " + std::to_string(row - 1) + " -E " + std::to_string(row - 1)));
  }

  // The field's text as the pane shows it (the blinking marker cut off).
  std::string FieldInPane() {
    const std::string row = PaneRow(kFieldRow);
    if (row.size() < static_cast<std::size_t>(kFieldColumn)) return "";
    std::string field = row.substr(kFieldColumn - 1);
    const std::size_t marker = field.find("\xe2\x96\x92");  // U+2592, B1h of code page 437
    if (marker != std::string::npos) field.erase(marker);
    return Trimmed(field);
  }

  // Blanks row 1 of the machine's screen, as if nothing had been written
  // there, and waits until the pane shows it.
  void BlankTopRow() {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      pc::PokeByte(pc::FarPtr{pc::kTextSegment, static_cast<std::uint16_t>(column * 2)}, ' ');
    }
    ASSERT_TRUE(WaitUntil([&] { return PaneRow(1).empty(); }, 10000)) << PaneRow(1);
  }

  // The resident's PopupRequest: set by the hotkey, cleared by the tick
  // that starts the pop-up.
  bool PopupRequested() const {
    const std::uint16_t data = ResidentData();
    if (data == 0) return false;
    return pc::LoadByteAtomic(pc::FarPtr{data, static_cast<std::uint16_t>(offsetof(
                                                   resident::ResidentData, popup_request))}) != 0;
  }

  std::string socket_;
};

TEST_F(HotkeyTerminalTest, AltKeypadPlusPopsUpOverInputUntilHeld) {
  WriteFile("CANVAS.DAT", "12\r\n5\r\n");
  const auto installed = Run("popstore");
  ASSERT_EQ(installed.status, 0) << installed.err;
  ASSERT_EQ(LiveResidents().size(), 1u);

  StartBasrun();
  // Waiting in INPUT: the cursor on the field, the keypad in application
  // mode (which is what lets tmux send keypad "+" as its own key).
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Tmux("display -p '#{cursor_x},#{cursor_y},#{keypad_flag}'") ==
               std::to_string(kFieldColumn - 1) + "," + std::to_string(kFieldRow - 1) + ",1\n";
      },
      5000))
      << Tmux("display -p '#{cursor_x},#{cursor_y},#{keypad_flag}'");
  ASSERT_EQ(PaneRow(1), "");

  // Alt + keypad "+": the resident pops up; the key never reaches INPUT.
  {
    SCOPED_TRACE("hotkey");
    // Sent from a thread, so that the moment the resident sees the key is
    // not hidden behind the start-up time of the tmux client.
    const auto sent = Clock::now();
    std::thread send([&] { Tmux("send-keys M-KP+"); });
    long request_ms = -1;
    const bool popped = WaitUntil(
        [&] {
          if (request_ms < 0 && PopupRequested()) request_ms = MsSince(sent);
          return Row(1).rfind(kPopupText, 0) == 0;
        },
        10000);
    const long image_ms = MsSince(sent);
    send.join();
    ASSERT_TRUE(popped) << Row(1);
    ASSERT_TRUE(WaitUntil([&] { return PaneRow(1).rfind(kPopupText, 0) == 0; }, 10000))
        << PaneRow(1);
    const long pane_ms = MsSince(sent);
    // Not asserted (speed belongs to the benchmarks): the request waits for
    // the resident's next tick, the pane for basrun's next presentation.
    // A request the tick took before the poll saw it reads as -1.
    std::printf(
        "hotkey: request seen after %ld ms, pop-up on the machine's screen after %ld ms, in the "
        "pane after %ld ms\n",
        request_ms, image_ms, pane_ms);
    if (request_ms >= 0) RecordProperty("hotkey_request_ms", static_cast<int>(request_ms));
    RecordProperty("hotkey_to_image_ms", static_cast<int>(image_ms));
    RecordProperty("hotkey_to_pane_ms", static_cast<int>(pane_ms));
    EXPECT_EQ(PaneRow(1), kPopupText);  // the rest of row 1 stays as it was: blank
    EXPECT_EQ(FieldInPane(), "");
  }

  // Keypad "+" without Alt is typed into the field like any character, and
  // raises no pop-up.
  {
    SCOPED_TRACE("keypad plus alone");
    ASSERT_NO_FATAL_FAILURE(BlankTopRow());
    Tmux("send-keys a KP+ b");
    EXPECT_TRUE(WaitUntil([&] { return FieldInPane() == "a+b"; }, 10000)) << PaneRow(kFieldRow);
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    EXPECT_EQ(PaneRow(1), "");
    EXPECT_EQ(Row(1), "");
  }

  // HOLD: the hotkey passes on to basrun as an extended key (0, 4Eh), and
  // INPUT shows an unassigned extended key's scan code as a character at
  // the top-left: "N". The field is unchanged.
  {
    SCOPED_TRACE("held");
    const auto held = Run("popstore", {"HOLD"});
    EXPECT_EQ(held.status, 0);
    EXPECT_EQ(held.out, "Pop up routine suspended\n");
    ASSERT_NO_FATAL_FAILURE(BlankTopRow());
    Tmux("send-keys M-KP+");
    EXPECT_TRUE(WaitUntil([&] { return PaneRow(1) == "N"; }, 10000)) << PaneRow(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    EXPECT_EQ(PaneRow(1), "N");
    EXPECT_EQ(Row(1), "N");
    EXPECT_EQ(FieldInPane(), "a+b");
  }

  // Enter ends INPUT; the typed line is stored as a text expression (letters
  // upper-cased) and written back to CANVAS.DAT.
  Tmux("send-keys Enter");
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile("status").empty(); }, 5000));
  EXPECT_EQ(ReadFile("status"), "0\n");
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "A+B\r\n");
  EXPECT_EQ(LiveResidents().size(), 1u);  // still resident, held
}

}  // namespace
}  // namespace vorna::resident
