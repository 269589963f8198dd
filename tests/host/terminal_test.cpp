// The presenter and the key decoder in a real terminal: a small program
// (screen_demo) runs inside tmux; the tests compare the pane's cells with the
// machine's screen, send keys through tmux, and check that every way of
// ending leaves the terminal's modes (stty -g) as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/host/vterm_screen.h"
#include "tests/support/shell.h"
#include "tests/support/wait.h"

namespace vorna::host {
namespace {

using testing::HaveTmux;
using testing::Shell;
using testing::Slurp;
using testing::WaitUntil;

// One tmux server on a private socket, with one 80 x 25 session whose
// shell records `stty -g` around a run of screen_demo.
class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    char dir_template[] = "/tmp/vorna-tmux-XXXXXX";
    dir_ = mkdtemp(dir_template);
    socket_ = dir_ + "/socket";
  }
  void TearDown() override {
    if (dir_.empty()) return;
    testing::StopTmux(socket_);
    Shell("rm -rf '" + dir_ + "'");
  }

  std::string Tmux(const std::string& args) { return testing::Tmux(socket_, args); }

  // Starts screen_demo in a fresh session; true once it presents.
  bool Start(const std::string& env) {
    // A fresh server and fresh files for every start, so that nothing of an
    // earlier run (its session, its pid) is mistaken for this one.
    testing::StopTmux(socket_);
    Shell("rm -f '" + dir_ + "/pid' '" + dir_ + "/status' '" + dir_ + "/before' '" + dir_ +
          "/after'");
    const std::string script =
        "stty -g > " + dir_ + "/before; " + env + " " + std::string(VORNA_BIN_DIR) +
        "/screen_demo " + dir_ + "/pid; echo \\$? > " + dir_ + "/status.tmp; stty -g > " + dir_ +
        "/after; mv " + dir_ + "/status.tmp " + dir_ + "/status; exec sleep 60";
    Tmux("-f /dev/null new-session -d -x 80 -y 25 \"sh -c '" + script + "'\"");
    return WaitUntil([&] { return !Slurp(dir_ + "/pid").empty() && Row(1).find("vorna") == 0; },
                     10000, 20);
  }

  std::string Row(int row) {
    std::string line =
        Tmux("capture-pane -p -S " + std::to_string(row - 1) + " -E " + std::to_string(row - 1));
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
  }

  // Sends keys and waits until row 20 shows a new key.
  std::string KeyAfter(const std::string& keys) {
    const std::string before = Row(20);
    Tmux("send-keys " + keys);
    std::string now;
    WaitUntil(
        [&] {
          now = Row(20);
          return now != before && !now.empty();
        },
        10000, 20);
    return now;
  }

  int Pid() { return std::atoi(Slurp(dir_ + "/pid").c_str()); }
  bool Ended() {
    return WaitUntil([&] { return !Slurp(dir_ + "/status").empty(); }, 10000, 20);
  }
  int Status() { return std::atoi(Slurp(dir_ + "/status").c_str()); }

  std::string dir_;
  std::string socket_;
};

// The screen screen_demo draws (see screen_demo.cpp).
Screen DemoScreen() {
  Screen s;
  for (std::size_t i = 0; i < kTextBytes; i += 2) {
    s.text[i] = ' ';
    s.text[i + 1] = 0x07;
  }
  auto put = [&](int column, int row, const char* text, std::uint8_t attr) {
    for (; *text; ++text, ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * 80 + column - 1) * 2;
      s.text[i] = static_cast<std::uint8_t>(*text);
      s.text[i + 1] = attr;
    }
  };
  put(1, 1, "vorna screen test", 0x1F);
  for (int c = 0; c < 256; ++c) {
    const std::size_t i = static_cast<std::size_t>((2 + c / 32 - 1) * 80 + (c % 32) * 2) * 2;
    s.text[i] = static_cast<std::uint8_t>(c);
    s.text[i + 1] =
        static_cast<std::uint8_t>((c % 16) | ((c / 16 % 8) << 4) | (c >= 224 ? 0x80 : 0));
  }
  put(1, 12, "BLINK", 0xCE);
  s.cursor_column = 33;
  s.cursor_row = 15;
  return s;
}

#if VORNA_HAVE_VTERM
// The pane's cells, as tmux reports them with their attributes, replayed
// into libvterm and compared cell by cell.
TEST_F(TmuxTest, PaneShowsTheScreen) {
  struct Case {
    const char* name;
    const char* env;
    ColourMode colours;
  };
  const Case cases[] = {
      {"truecolour", "COLORTERM=truecolor", ColourMode::kTrueColour},
      {"16 colours", "COLORTERM=", ColourMode::kAnsi16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Start(c.env));
    std::string capture = Tmux("capture-pane -p -e -N -S 0 -E 24");
    // tmux carries attributes from one line to the next.
    std::string replay;
    for (char ch : capture) {
      if (ch == '\n') replay += '\r';
      replay += ch;
    }
    Emulator e(26, 80);  // one spare row takes the last line end
    e.Feed(replay);
    const Screen want = DemoScreen();
    TerminalShape shape{80, 25, c.colours, true};
    // Replayed text has no cursor; check the cells, then the cursor from tmux.
    Screen cells = want;
    cells.cursor_visible = false;
    e.cursor_visible = false;
    ExpectShows(e, shape, cells);
    EXPECT_EQ(Tmux("display -p '#{cursor_x},#{cursor_y},#{cursor_flag},#{keypad_flag}'"),
              "32,14,1,1\n");
    Tmux("send-keys q");
    ASSERT_TRUE(Ended());
    testing::StopTmux(socket_);
    Shell("rm -f " + dir_ + "/pid " + dir_ + "/status");
  }
}
#endif

TEST_F(TmuxTest, KeysArriveAsBiosKeys) {
  ASSERT_TRUE(Start("COLORTERM=truecolor"));
  struct Case {
    const char* keys;
    const char* shown;
  };
  const Case cases[] = {
      {"M-KP+", "key 00 4E 08"},  {"KP+", "key 2B 4E 00"},    {"+", "key 2B 0D 02"},
      {"Up", "key 00 48 00"},     {"Left", "key 00 4B 00"},   {"F1", "key 00 3B 00"},
      {"F12", "key 00 86 00"},    {"Home", "key 00 47 00"},   {"End", "key 00 4F 00"},
      {"DC", "key 00 53 00"},     {"IC", "key 00 52 00"},     {"PPage", "key 00 49 00"},
      {"M-x", "key 00 2D 08"},    {"C-a", "key 01 1E 04"},    {"Enter", "key 0D 1C 00"},
      {"BSpace", "key 08 0E 00"}, {"Escape", "key 1B 01 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each key after a reset key, so that a repeat still shows a change.
    KeyAfter("z");
    EXPECT_EQ(KeyAfter(c.keys), c.shown);
  }
  Tmux("send-keys q");
  EXPECT_TRUE(Ended());
}

// Every way of ending leaves the terminal as it was: modes, cursor shown,
// keypad normal, and the cursor on the line after the machine's cursor.
TEST_F(TmuxTest, EveryEndRestoresTheTerminal) {
  struct Case {
    const char* name;
    const char* keys;  // null: a signal
    int signal;
    int status;
  };
  const Case cases[] = {
      {"normal end", "q", 0, 0},
      {"exit with a status", "h", 0, 3},
      {"Ctrl-C", "C-c", 0, 255},
      {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
      {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP},
      {"SIGINT", nullptr, SIGINT, 128 + SIGINT},
      {"SIGSEGV", "s", 0, 128 + SIGSEGV},
      {"abort", "a", 0, 128 + SIGABRT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Under the address sanitizer the program's own handler must see the
    // deliberate fault, as it does in a normal build.
    ASSERT_TRUE(Start("COLORTERM=truecolor ASAN_OPTIONS=handle_segv=0"));
    if (c.keys != nullptr) {
      Tmux(std::string("send-keys ") + c.keys);
    } else {
      kill(Pid(), c.signal);
    }
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Status(), c.status);
    const std::string before = Slurp(dir_ + "/before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(Slurp(dir_ + "/after"), before);
    EXPECT_EQ(Tmux("display -p '#{cursor_flag},#{keypad_flag},#{keypad_cursor_flag},"
                   "#{alternate_on}'"),
              "1,0,0,0\n");
    // The screen stays as drawn, the cursor on the line below the machine's
    // cursor (one more when the shell reported the signal there).
    EXPECT_EQ(Row(1), "vorna screen test");
    const std::string below = Row(16);
    EXPECT_EQ(Tmux("display -p '#{cursor_x},#{cursor_y}'"), below.empty() ? "0,15\n" : "0,16\n")
        << below;
    testing::StopTmux(socket_);
    Shell("rm -f " + dir_ + "/pid " + dir_ + "/status");
  }
}

// A terminal smaller than the screen shows what fits and never scrolls.
TEST_F(TmuxTest, SmallTerminalShowsWhatFits) {
  const std::string script = std::string(VORNA_BIN_DIR) + "/screen_demo " + dir_ + "/pid";
  Tmux("-f /dev/null new-session -d -x 40 -y 10 '" + script + "'");
  ASSERT_TRUE(WaitUntil([&] { return Row(1).find("vorna") == 0; }, 10000, 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Row(1), "vorna screen test");
  EXPECT_EQ(Tmux("display -p '#{cursor_flag}'"), "0\n");  // the cursor is out of view
  Tmux("resize-window -x 80 -y 25");
  // The resize repaints at the next frame; a key makes one.
  Tmux("send-keys z");
  ASSERT_TRUE(WaitUntil([&] { return Row(12) == "BLINK"; }, 10000, 20));
  EXPECT_EQ(Row(1), "vorna screen test");
  Tmux("send-keys q");
}

}  // namespace
}  // namespace vorna::host
