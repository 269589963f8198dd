// Programs in a real terminal (a tmux pane): what the person at the
// terminal is left with. Programs that do not draw leave the terminal alone,
// messages on standard error stay visible, the prompt comes back below a
// picture, Ctrl-C ends by SIGINT with the terminal restored, pasted keys are
// all kept, and SHELL's child writes on the machine's screen.
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/pc/machine.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/wait.h"

namespace vorna::runtime {
namespace {

using Clock = std::chrono::steady_clock;

using testing::HaveTmux;
using testing::Shell;
using testing::WaitUntil;

// A private tmux server (socket in the test's directory) with one pane that
// runs a shell script in the test's directory on the test's machine image.
// The script's status goes to the file "status"; the pane then stays open.
class TerminalRunTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    socket_ = dir() + "/tmux.socket";
  }
  void TearDown() override {
    if (!socket_.empty()) StopServer();
    RuntimeTest::TearDown();
  }

  std::string Tmux(const std::string& args) { return testing::Tmux(socket_, args); }
  void StopServer() { testing::StopTmux(socket_); }

  // `script` may use $B (the build's bin directory); single quotes are not
  // allowed in it.
  void Start(const std::string& script, int columns = 80, int rows = 25,
             const std::string& image = "machine.img") {
    const std::string body = "export VORNA_MACHINE=" + dir() + "/" + image +
                             " B=" + testing::BinPath("") + " TERM=xterm-256color; " + script +
                             "; echo $? > status.tmp; mv status.tmp status; exec sleep 60";
    WriteFile("script.sh", body);
    Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " -c '" + dir() + "' 'sh script.sh'");
  }

  std::string Pane() { return Tmux("capture-pane -p"); }
  // The pane's row (1-based) holding `text`, or 0.
  int RowOf(const std::string& text) {
    const std::string pane = Pane();
    const std::size_t at = pane.find(text);
    if (at == std::string::npos) return 0;
    int row = 1;
    for (std::size_t i = 0; i < at; ++i) row += pane[i] == '\n' ? 1 : 0;
    return row;
  }

  std::string Status() {
    WaitUntil([&] { return !ReadFile("status").empty(); }, 20000, 20);
    return ReadFile("status");
  }

 private:
  std::string socket_;
};

TEST_F(TerminalRunTest, ProgramsThatDoNotDrawLeaveTheTerminalAlone) {
  Start("seq 1 8; $B/savepos; $B/vorna machine > /dev/null; $B/vorna mail lookup k; echo END");
  ASSERT_NE(Status(), "");
  const std::string pane = Pane();
  EXPECT_EQ(pane.rfind("1\n2\n3\n4\n5\n6\n7\n8\n", 0), 0u) << pane;
  EXPECT_NE(pane.find("END"), std::string::npos) << pane;
}

TEST_F(TerminalRunTest, PopstoreControlRunsPrintTheirMessageAsLines) {
  // The resident writes the message on the machine's screen; the control run
  // has drawn nothing itself, so it prints the message below the shell's lines.
  Start(
      "seq 1 3; $B/popstore > /dev/null; $B/popstore HOLD; $B/popstore STOP; s=$?; "
      "$B/vorna reset; (exit $s)");
  ASSERT_EQ(Status(), "0\n");
  EXPECT_EQ(Pane().rfind(
                "1\n2\n3\nPop up routine suspended\n... Pop up routine removed from memory\n", 0),
            0u)
      << Pane();
}

TEST_F(TerminalRunTest, MessagesOnStandardErrorComeBelowTheFinalFrame) {
  // An image of another layout version (its magic in place) is replaced,
  // with one line on standard error, as the machine starts.
  std::string stale(sizeof(pc::Image), '\0');
  std::memcpy(stale.data() + offsetof(pc::Image, host), pc::kMagic, sizeof pc::kMagic);
  WriteFile("old.img", stale);
  chmod((dir() + "/old.img").c_str(), 0600);
  WriteFile("prog.bas", "PRINT \"hello\"\n");
  Start("$B/vorna run prog.bas", 80, 25, "old.img");
  ASSERT_EQ(Status(), "0\n");
  const int hello = RowOf("hello");
  const int message = RowOf("a new machine was powered on");
  EXPECT_GT(hello, 0) << Pane();
  EXPECT_GT(message, hello) << Pane();
}

TEST_F(TerminalRunTest, PromptComesBackBelowAGraphicsPicture) {
  WriteFile("prog.bas", "SCREEN VGAHI\nRECTANGLE 0 , 0 , 639 , 479\n");
  // 40 rows: the half-block picture fills 30 of them, more than the text screen's 25.
  Start("VORNA_GRAPHICS=blocks $B/vorna run prog.bas; echo AFTER", 80, 40);
  ASSERT_EQ(Status(), "0\n");
  EXPECT_GT(RowOf("AFTER"), 30) << Pane();
}

TEST_F(TerminalRunTest, CtrlCRestoresTheTerminalAndEndsBySigint) {
  WriteFile("prog.bas", "PRINT \"waiting\"\nINPUT A$\n");
  Start("stty -g > before; $B/vorna run prog.bas; s=$?; stty -g > after; (exit $s)");
  ASSERT_TRUE(WaitUntil([&] { return RowOf("waiting") > 0; }, 10000, 20)) << Pane();
  Tmux("send-keys C-c");
  EXPECT_EQ(Status(), "130\n");
  EXPECT_EQ(ReadFile("after"), ReadFile("before"));
}

TEST_F(TerminalRunTest, PastedKeysBeyondTheBiosBufferAreKept) {
  WriteFile("prog.bas",
            "PRINT \"ready\"\nINPUT A$\nOPEN \"out.txt\" FOR OUTPUT AS 1\nWRITE 1 , A$\n"
            "CLOSE 1\n");
  Start("$B/vorna run prog.bas");
  ASSERT_TRUE(WaitUntil([&] { return RowOf("ready") > 0; }, 10000, 20)) << Pane();
  Tmux("send-keys -l " + std::string(100, 'p'));
  Tmux("send-keys Enter");
  EXPECT_EQ(Status(), "0\n");
  EXPECT_EQ(ReadFile("out.txt"), std::string(100, 'P') + "\r\n");
}

TEST_F(TerminalRunTest, ShellChildWritesOnTheScreenAndGetsTheKeys) {
  WriteFile("prog.bas",
            "PRINT \"one\"\nSHELL \"read\" X ; \"echo\" GOT $X\nPRINT \"three\"\n"
            "INPUT A$\n");
  Start("$B/vorna run prog.bas");
  ASSERT_TRUE(WaitUntil([&] { return RowOf("one") > 0; }, 10000, 20)) << Pane();
  // Typed while the program or the child runs: the child reads them either way.
  Tmux("send-keys hi Enter");
  // The child's echo and output stay on the screen below the program's
  // first line, and the program goes on below them.
  ASSERT_TRUE(WaitUntil([&] { return RowOf("three") > 0; }, 10000, 20)) << Pane();
  EXPECT_EQ(RowOf("one"), 1);
  EXPECT_EQ(RowOf("hi"), 2);
  EXPECT_EQ(RowOf("GOT hi"), 3);
  EXPECT_EQ(RowOf("three"), 4);
  Tmux("send-keys Enter");
  EXPECT_EQ(Status(), "0\n");
}

TEST_F(TerminalRunTest, ShellTtyHandsTheRealTerminalToTheChild) {
  WriteFile("prog.bas", "SHELL \"tty\" > CHILD\n");
  Start(
      "tty > shell; $B/vorna run prog.bas; mv CHILD pty; VORNA_SHELL_TTY=1 $B/vorna run prog.bas");
  ASSERT_EQ(Status(), "0\n");
  ASSERT_NE(ReadFile("shell"), "");
  EXPECT_NE(ReadFile("pty"), ReadFile("shell"));
  EXPECT_EQ(ReadFile("CHILD"), ReadFile("shell"));
}

// Programs that only print (their messages, a run-time error) write lines
// at the shell's cursor, below what the shell printed, as a teletype
// program's would: the machine's old screen is not painted over them.
TEST_F(TerminalRunTest, ProgramsThatOnlyPrintWriteLinesBelowTheShellsOutput) {
  // Text of an earlier program on the machine's screen first.
  WriteFile("old.bas", "PRINT \"earlier words\"\n");
  Start(
      "$B/vorna run old.bas > /dev/null; clear; seq 1 4; $B/putmail; echo s=$?; $B/popstore; "
      "mkdir CANVAS.DAT; $B/savepos; echo s=$?; $B/vorna screen > screen.txt; $B/vorna reset");
  ASSERT_EQ(Status(), "0\n");
  const std::string pane = Pane();
  EXPECT_EQ(pane.rfind("1\n2\n3\n4\nRuntime error 2 at ", 0), 0u) << pane;
  const std::size_t installed = pane.find(
      "s=2\nTSR installed -- press <ALT> and the numeric keypad <+> to activate\n"
      "Runtime error ");
  EXPECT_NE(installed, std::string::npos) << pane;
  EXPECT_EQ(pane.find("earlier words"), std::string::npos) << pane;
  // The machine's screen is written as before: the same lines are on it.
  const std::string screen = ReadFile("screen.txt");
  EXPECT_NE(screen.find("earlier words"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TSR installed"), std::string::npos) << screen;
}

// Ctrl-Z at a terminal stops the program with the terminal as the shell
// had it; `fg` takes raw mode back and repaints the screen.
TEST_F(TerminalRunTest, CtrlZStopsWithTheTerminalRestoredAndGoesOnAtFg) {
  WriteFile("prog.bas", "PRINT \"waiting\"\nINPUT A$\nPRINT \"got \" ; A$\nINPUT B$\n");
  // A shell with job control, as at a prompt; it waits on the fifo "go"
  // before it brings the stopped program back.
  Start(
      "set -m; mkfifo go; stty -g > before; $B/vorna run prog.bas; echo $? > stopped; "
      "stty -g > during; clear; read x < go; fg");
  ASSERT_TRUE(WaitUntil([&] { return RowOf("waiting") > 0; }, 10000, 20)) << Pane();
  Tmux("send-keys a C-z");
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile("during").empty(); }, 10000, 20)) << Pane();
  EXPECT_EQ(ReadFile("stopped"), "148\n");  // 128 + SIGTSTP
  EXPECT_EQ(ReadFile("during"), ReadFile("before"));
  ASSERT_TRUE(WaitUntil([&] { return RowOf("waiting") == 0; }, 10000, 20)) << Pane();
  testing::Shell("echo > " + dir() + "/go");
  EXPECT_TRUE(WaitUntil([&] { return RowOf("waiting") > 0; }, 10000, 20)) << Pane();
  Tmux("send-keys b Enter");
  ASSERT_TRUE(WaitUntil([&] { return RowOf("AB") > RowOf("waiting"); }, 10000, 20)) << Pane();
  Tmux("send-keys Enter");
  EXPECT_EQ(Status(), "0\n");
}

// Keys typed at the terminal show while the program waits for Enter, also
// when standard output is a pipe (the screen is then shown on the terminal,
// the transcript goes down the pipe) and on a terminal without cursor
// addressing (the line is written again as it changes).
TEST_F(TerminalRunTest, TypingShowsWhenOutputIsNotTheTerminal) {
  WriteFile("prog.bas", "PRINT \"ready\"\nINPUT A$\nPRINT \"got \" ; A$\n");
  for (const char* command :
       {"$B/vorna run prog.bas | cat > log", "TERM=dumb $B/vorna run prog.bas | cat > log",
        "TERM=dumb $B/vorna run prog.bas"}) {
    SCOPED_TRACE(command);
    StopServer();
    std::remove((dir() + "/status").c_str());
    std::remove((dir() + "/log").c_str());
    Start(std::string("clear; ") + command);
    ASSERT_TRUE(WaitUntil([&] { return RowOf("ready") > 0; }, 10000, 20)) << Pane();
    Tmux("send-keys -l abcd");
    Tmux("send-keys BSpace");
    // Backspace shows too.
    EXPECT_TRUE(WaitUntil([&] { return RowOf("abc") > 0 && RowOf("abcd") == 0; }, 10000, 20))
        << Pane();
    Tmux("send-keys Enter");
    EXPECT_EQ(Status(), "0\n");
    const std::string out = std::string(command).ends_with("log") ? ReadFile("log") : Pane();
    EXPECT_NE(out.find("ready\n"), std::string::npos) << out;
    EXPECT_NE(out.find("got  ABC"), std::string::npos) << out;
  }
}

// In a half-block picture, text written in graphics mode reads as text,
// and what is typed into INPUT shows.
TEST_F(TerminalRunTest, TextInAHalfBlockPictureIsReadable) {
  WriteFile("prog.bas",
            "SCREEN VGAHI\nINK YELLOW\nRECTANGLE 0 , 0 , 639 , 479\nGOTOXY 3 , 2\n"
            "PRINT \"Your name\"\nGOTOXY 3 , 4\nINPUT A$\n");
  Start("VORNA_GRAPHICS=blocks $B/vorna run prog.bas", 80, 40);
  EXPECT_TRUE(WaitUntil([&] { return RowOf("Your name") > 0; }, 10000, 20)) << Pane();
  Tmux("send-keys -l abc");
  EXPECT_TRUE(WaitUntil([&] { return RowOf("abc") > RowOf("Your name"); }, 10000, 20)) << Pane();
  Tmux("send-keys Enter");
  EXPECT_EQ(Status(), "0\n");
}

}  // namespace
}  // namespace vorna::runtime
