// Statement lists run by `vorna run` with keys from a pipe and the transcript
// on standard output: keys arrive as typed and none is lost, the transcript
// is this program's own record (streamed, deterministic, one line per row),
// SHELL's child writes on the machine's screen, and statement files are read
// as UTF-8 mapped to code page 437.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

using testing::BinPath;
using testing::ProgramResult;

// The banner and notice lines every list starts with, as the transcript has them.
const std::string kBanner =
    "Made with Vorna Basic Version 1.0\n\n"
    "Statement runtime for the vorna virtual PC.\n"
    "Runs its statement list once, from the first statement to the last.\n"
    "Numbers keep 11 significant digits; at most 151 variables.\n\n";

class PipeTest : public RuntimeTest {
 protected:
  ProgramResult RunList(const std::string& list, const std::string& keys) {
    WriteFile("prog.bas", list);
    return testing::RunBuiltProgram("vorna", {"run", "prog.bas"}, keys, dir());
  }
  // The transcript after the banner (the banner's place depends on the cursor
  // the previous program left, so tests start from a cleared screen).
  std::string AfterBanner(const std::string& out) {
    const std::size_t at = out.find(kBanner);
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? out : out.substr(at + kBanner.size());
  }
  void SetUp() override {
    RuntimeTest::SetUp();
    console::ClrScr();
  }
};

TEST_F(PipeTest, EachInputGetsItsOwnPipedLine) {
  const ProgramResult r = RunList(
      "INPUT A$\nINPUT B$\nOPEN \"out.txt\" FOR OUTPUT AS 1\nWRITE 1 , A$\nWRITE 1 , B$\n"
      "CLOSE 1\n",
      "one\rtwo\r");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out.txt"), "ONE\r\nTWO\r\n");
}

TEST_F(PipeTest, ManyPipedKeysIntoOneInputAllArrive) {
  // More than twice the BIOS buffer: a blink cycle that let two keys through
  // per key read overflowed it.
  const std::string typed(150, 'a');
  const ProgramResult r =
      RunList("INPUT A$\nOPEN \"out.txt\" FOR OUTPUT AS 1\nWRITE 1 , A$\nCLOSE 1\n", typed + "\r");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out.txt"), std::string(150, 'A') + "\r\n");
}

TEST_F(PipeTest, APauseLetsAPipedKeyReachTheKeyboardPoll) {
  // Polling alone releases nothing; BEEP pauses with an empty buffer, so the
  // next word's poll finds the key.
  const ProgramResult r = RunList(
      "IF KEYPRESSED = 1 THEN PRINT \"early\"\nBEEP 100 , 5\n"
      "IF KEYPRESSED = 1 THEN PRINT \"seen\"\n",
      "x");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(AfterBanner(r.out), "seen\n");
}

TEST_F(PipeTest, TranscriptDoesNotDependOnThePreviousScreen) {
  const std::string list = "PRINT \"a\"\nPRINT\nPRINT \"b\"\n";
  // Before the first run the screen is full of text; before the second, blank.
  console::ClrScr();
  for (int row = 1; row <= 25; ++row) {
    console::GotoXY(1, row);
    console::Write(std::string(70, 'x'));
  }
  console::GotoXY(1, 1);
  const ProgramResult full = RunList(list, "");
  console::ClrScr();
  const ProgramResult blank = RunList(list, "");
  EXPECT_EQ(AfterBanner(full.out), "a\n\nb\n");
  EXPECT_EQ(AfterBanner(blank.out), "a\n\nb\n");
}

TEST_F(PipeTest, ProgramsRunningAtOnceKeepTheirOwnTranscripts) {
  std::string list;
  for (int i = 1; i <= 12; ++i) list += "PRINT \"line " + std::to_string(i) + " of this run\"\n";
  WriteFile("prog.bas", list);
  std::vector<std::future<ProgramResult>> runs;
  for (int i = 0; i < 24; ++i) {
    runs.push_back(std::async(std::launch::async, [this] {
      return testing::RunBuiltProgram("vorna", {"run", "prog.bas"}, "", dir());
    }));
  }
  std::string want;
  for (int i = 1; i <= 12; ++i) want += "line " + std::to_string(i) + " of this run\n";
  for (auto& run : runs) {
    const ProgramResult r = run.get();
    ASSERT_EQ(r.status, 0) << r.err;
    // Each banner starts wherever the shared cursor stood: only its text counts.
    const std::size_t at = r.out.find("Numbers keep");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.find('\n', at) + 2), want);
  }
}

TEST_F(PipeTest, LongInputWritesItsRowOnce) {
  const ProgramResult r = RunList("INPUT A$\nPRINT \"done\"\n", std::string(80, 'q') + "\r");
  ASSERT_EQ(r.status, 0) << r.err;
  // Past column 78 the marker's blank lands in column 80 and wraps the
  // cursor each blink: still one line, without the marker.
  EXPECT_EQ(AfterBanner(r.out), std::string(79, 'q') + "\ndone\n");
}

TEST_F(PipeTest, TextInGraphicsModeIsInTheTranscript) {
  const ProgramResult r = RunList("SCREEN VGAHI\nPRINT \"in graphics\"\nSCREEN TEXT\n", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("in graphics\n"), std::string::npos) << r.out;
}

TEST_F(PipeTest, ShellChildWritesOnTheMachineScreenInOrder) {
  const ProgramResult r = RunList(
      "PRINT \"one\"\nSHELL \"echo\" two\nPRINT \"three\"\nSHELL \"printf\" abc\nPRINT \"x\"\n"
      "SHELL \"printf\" \"\\033[31mred\\033[0m\\tT\\n\"\nINPUT A$\nPRINT A$\n",
      "k\r");
  ASSERT_EQ(r.status, 0) << r.err;
  // The child's output between the program's own, its colours consumed, its
  // tab expanded; the next PRINT goes on where the child left the cursor;
  // the piped key stays for INPUT.
  EXPECT_EQ(AfterBanner(r.out), "one\nTWO\nthree\nABCx\nred     T\nk\nK\n");
  EXPECT_EQ(Row(2), "TWO");
  EXPECT_EQ(Row(4), "ABCx");
}

// A child that is a program of the suite moves the machine's one cursor: the
// program goes on where the child left it, and the child's transcript lines
// come once, in order.
TEST_F(PipeTest, AfterAShellChildOfTheSuiteTheProgramWritesAtItsCursor) {
  WriteFile("child.bas", "GOTOXY 20 , 10\nPRINT \"c\"\n");
  const ProgramResult r = RunList("PRINT \"one\"\nSHELL \"" + BinPath("vorna") +
                                      "\" \"run\" \"child.bas\"\n" + "PRINT \"after\"\n",
                                  "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Row(10), std::string(19, ' ') + "c");
  EXPECT_EQ(Row(11), "after");
  const std::string out = AfterBanner(r.out);
  EXPECT_EQ(out.substr(0, 4), "one\n") << out;
  EXPECT_TRUE(out.ends_with(std::string(19, ' ') + "c\nafter\n")) << out;
  EXPECT_EQ(out.find("c\n"), out.rfind("c\n")) << out;  // the child's line once
}

// The README's example: a row the program comes back to and writes again is
// written again, whole; moving the cursor alone writes nothing.
TEST_F(PipeTest, ARowWrittenAgainIsWrittenAgainWhole) {
  const ProgramResult r = RunList(
      "CLS\nPRINT \"left\"\nPRINT \"below\"\nGOTOXY 30 , 5\nGOTOXY 9 , 1\nPRINT \"right\"\n", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(AfterBanner(r.out), "left\nbelow\nleft    right\n");
}

TEST_F(PipeTest, StatementFilesAreReadAsUtf8OrCodePage437) {
  const struct {
    const char* label;
    std::string file;
    std::string out;  // the transcript shows code page 437 as UTF-8
    std::uint8_t first_cell;
  } cases[] = {
      {"UTF-8 accent", "PRINT \"caf\xc3\xa9\"\n", "caf\xc3\xa9\n", 'c'},
      {"UTF-8 box line", "PRINT \"\xe2\x94\x8c\xe2\x94\x80\"\n", "\xe2\x94\x8c\xe2\x94\x80\n",
       0xDA},
      {"code page 437 bytes", "PRINT \"caf\x82\"\n", "caf\xc3\xa9\n", 'c'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    console::ClrScr();
    const ProgramResult r = RunList(c.file, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AfterBanner(r.out), c.out);
    EXPECT_EQ(CharAt(1, 1), c.first_cell);
  }
  const ProgramResult r = RunList("PRINT 1\nPRINT \"\xe2\x82\xac\"\n", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("prog.bas:2: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("U+20AC"), std::string::npos) << r.err;
}

// A list longer than the block it is read in: `count` statements adding 1
// to N, with LF and CR LF line ends and lengths that vary, so that lines
// and line ends straddle the blocks; then N goes to out.txt.
std::string LongList(int count, const std::string& tail = "") {
  std::string list = "LET N = 0\n";
  for (int i = 0; i < count; ++i) {
    list += "LET N = N + 1" + std::string(static_cast<std::size_t>(i % 7), ' ');
    list += i % 3 == 0 ? "\r\n" : "\n";
  }
  return list + tail + "OPEN \"out.txt\" FOR OUTPUT AS 1\nWRITE 1 , N\nCLOSE 1\n";
}

TEST_F(PipeTest, LongListsRunAsTheyAreRead) {
  const int kCount = 12000;  // about 200 KB
  ProgramResult r = RunList(LongList(kCount), "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out.txt"), " 1.2000000000E+04\r\n");

  // The last line without a line end, and one that needs decoding.
  r = RunList(LongList(kCount, "PRINT \"caf\xc3\xa9\"\n") + "PRINT \"end\"", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(AfterBanner(r.out), "caf\xc3\xa9\nend\n");

  // An error is found before anything runs.
  std::remove((dir() + "/out.txt").c_str());
  r = RunList(LongList(kCount, std::string(300, 'X') + "\n"), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("prog.bas:12002: statement longer than 255 characters (300)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(::access((dir() + "/out.txt").c_str(), F_OK), 0);  // nothing ran
}

// A long list cut short while it runs (here by its own first statements)
// ends with a message instead of running on quietly.
TEST_F(PipeTest, LongListThatShrinksWhileItRunsSaysSo) {
  const ProgramResult r =
      RunList("OPEN \"prog.bas\" FOR OUTPUT AS 2\nCLOSE 2\n" + LongList(12000), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("prog.bas:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the list became shorter while it ran"), std::string::npos) << r.out;
  EXPECT_NE(::access((dir() + "/out.txt").c_str(), F_OK), 0);  // nothing ran
}

// A program whose keys come from a pipe the test holds open: the transcript
// must show the prompt before any key is sent.
TEST_F(PipeTest, TranscriptStreamsWhileTheProgramWaits) {
  WriteFile("prog.bas", "PRINT \"hello\"\nINPUT \"Name\" , N$\nPRINT N$\n");
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const std::string path = BinPath("vorna");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    setsid();
    execl(path.c_str(), path.c_str(), "run", "prog.bas", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find("Name") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_NE(seen.find("hello\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Name"), std::string::npos) << seen;
  ASSERT_EQ(write(in[1], "bo\r", 3), 3);
  close(in[1]);
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    seen.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(AfterBanner(seen), "hello\nName bo\nBO\n");
}

}  // namespace
}  // namespace vorna::runtime
