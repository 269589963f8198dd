// Program tests over the platform: two processes sharing a machine, piped
// keys and the transcript, the run-time error report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna {
namespace {

using testing::RunBuiltProgram;

class ProgramTest : public testing::MachineTest {
 protected:
  std::vector<std::string> Env() const { return {"VORNA_MACHINE=" + dir() + "/shared.img"}; }
};

TEST_F(ProgramTest, TwoProcessesShareOneMachine) {
  const auto wrote =
      RunBuiltProgram("probe", {"write", "10", "5", "0x1E", "Hi!"}, "", dir(), Env());
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  const auto raw = RunBuiltProgram("vorna", {"screen", "--raw"}, "", dir(), Env());
  ASSERT_EQ(raw.status, 0) << raw.err;
  ASSERT_EQ(raw.out.size(), 4000u);
  const std::size_t cell = ((5 - 1) * 80 + (10 - 1)) * 2;
  EXPECT_EQ(raw.out.substr(cell, 6), std::string("H\x1Ei\x1E!\x1E"));
  EXPECT_EQ(raw.out.substr(cell - 2, 2), std::string(" \x07"));
  EXPECT_EQ(raw.out.substr(cell + 6, 2), std::string(" \x07"));

  const auto text = RunBuiltProgram("vorna", {"screen"}, "", dir(), Env());
  EXPECT_EQ(text.out, std::string(4, '\n') + "         Hi!\n" + std::string(20, '\n'));

  ASSERT_EQ(RunBuiltProgram("vorna", {"reset"}, "", dir(), Env()).status, 0);
  const auto after = RunBuiltProgram("vorna", {"screen", "--raw"}, "", dir(), Env());
  EXPECT_EQ(after.out.substr(cell, 2), std::string(" \x07"));

  struct stat st {};
  ASSERT_EQ(stat((dir() + "/shared.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProgramTest, DefaultImageLivesInAPrivateDirectory) {
  const std::string runtime_dir = dir() + "/run";
  mkdir(runtime_dir.c_str(), 0700);
  const auto r = RunBuiltProgram("vorna", {"machine"}, "", dir(),
                                 {"XDG_RUNTIME_DIR=" + runtime_dir, "VORNA_MACHINE="});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(stat((runtime_dir + "/vorna").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((runtime_dir + "/vorna/notty.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProgramTest, PipedKeysArriveOnlyWhenTheProgramWaits) {
  const auto r = RunBuiltProgram("probe", {"keys", "7"}, "abc\x1b[D\r", dir(), Env());
  ASSERT_EQ(r.status, 0) << r.err;
  // Polling released nothing; abc, the Left arrow as 0 then 4Bh (whose second
  // half is waiting once the 0 was read), Enter, then Enter again at the end
  // of input.
  EXPECT_EQ(r.out, "key 97\nkey 98\nkey 99\nkey 0\nkey 75 (seen by polling)\nkey 13\nkey 13\n");
}

TEST_F(ProgramTest, TranscriptShowsEachRowOnceAsTheCursorLeftIt) {
  const auto r = RunBuiltProgram("probe", {"lines", "27"}, "", dir(), Env());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want;
  for (int i = 1; i <= 27; ++i) want += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(r.out, want);
}

TEST_F(ProgramTest, TranscriptShowsRowsRewrittenAfterTheScreenScrolled) {
  // Rows written again after scrolling are written out with the text they
  // held: by the cursor, by a store straight into text memory, and after the
  // screen was copied out and back in.
  const auto r = RunBuiltProgram("probe", {"revisit"}, "", dir(), Env());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want;
  for (int i = 1; i <= 30; ++i) want += "line " + std::to_string(i) + "\n";
  want += "*ine 8\nZine 11\n#ine 30\nli+e 9\n";
  EXPECT_EQ(r.out, want);
}

TEST_F(ProgramTest, EndOfInputIsEnterForAProgramThatPausesForKeys) {
  const auto r = RunBuiltProgram("probe", {"blink"}, "x", dir(), Env());
  EXPECT_EQ(r.out, "key 120\n");
  const auto done = RunBuiltProgram("probe", {"blink"}, "", dir(), Env());
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "key 13\n");
}

TEST_F(ProgramTest, TranscriptShowsRowsRewrittenWithTheSameText) {
  // The second run writes the very rows the first one left on the screen.
  const auto first = RunBuiltProgram("probe", {"lines", "3"}, "", dir(), Env());
  ASSERT_EQ(RunBuiltProgram("probe", {"write", "1", "1", "7", ""}, "", dir(), Env()).status, 0);
  const auto second = RunBuiltProgram("probe", {"lines", "3"}, "", dir(), Env());
  EXPECT_EQ(first.out, "line 1\nline 2\nline 3\n");
  EXPECT_EQ(second.out, first.out);
}

TEST_F(ProgramTest, RunTimeErrorReport) {
  for (int code : {200, 205, 207}) {
    SCOPED_TRACE(code);
    const auto r = RunBuiltProgram("probe", {"runerror", std::to_string(code)}, "", dir(), Env());
    EXPECT_EQ(r.status, code);
    ASSERT_EQ(r.out.size(), std::string("Runtime error 200 at 0000:0000.\n").size()) << r.out;
    EXPECT_EQ(r.out.substr(0, 18), "Runtime error " + std::to_string(code) + " ");
    EXPECT_EQ(r.out.substr(18, 3), "at ");
    EXPECT_EQ(r.out.substr(r.out.size() - 2), ".\n");
  }
  // The same fault site gives the same place every time.
  EXPECT_EQ(RunBuiltProgram("probe", {"runerror", "200"}, "", dir(), Env()).out,
            RunBuiltProgram("probe", {"runerror", "200"}, "", dir(), Env()).out);
}

TEST_F(ProgramTest, VornaVerbsHaveHelpAndRejectBadUse) {
  for (const char* verb : {"screen", "machine", "reset"}) {
    SCOPED_TRACE(verb);
    const auto help = RunBuiltProgram("vorna", {verb, "--help"}, "", dir(), Env());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vorna"), std::string::npos);
    const auto bad = RunBuiltProgram("vorna", {verb, "--bogus"}, "", dir(), Env());
    EXPECT_NE(bad.status, 0);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_FALSE(bad.err.empty());
  }
  EXPECT_NE(RunBuiltProgram("vorna", {"frobnicate"}, "", dir(), Env()).status, 0);
  EXPECT_NE(RunBuiltProgram("vorna", {}, "", dir(), Env()).status, 0);
}

// `vorna machine` reads a damaged image without believing it: a chain of
// memory blocks that leads back on itself is shown once.
TEST_F(ProgramTest, MachineShowsADamagedChainOnceAndTheBusyByte) {
  pc::PokeByte(pc::FarPtr{pc::kFirstMcbSegment, 0}, 'M');
  pc::PokeWord(pc::FarPtr{pc::kFirstMcbSegment, 3}, 0xFFFF);  // wraps round to itself
  pc::StoreByteAtomic(pc::kBusyByte, 3);
  const auto r =
      RunBuiltProgram("vorna", {"machine"}, "", dir(), {"VORNA_MACHINE=" + pc::image_path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 40) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("busy byte   3"), std::string::npos) << r.out;
}

// A machine image that cannot be opened ends every program with one line
// saying why and status 1 (no abort, no half-started program).
TEST_F(ProgramTest, EveryProgramEndsCleanlyWithoutAMachine) {
  const std::string list = dir() + "/list.bas";
  WriteFile("list.bas", "PRINT 1\n");
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"basrun", {}},
      {"vidtest", {}},
      {"popstore", {}},
      {"savepos", {}},
      {"putmail", {}},
      {"vorna", {"run", list}},
      {"vorna", {"mail", "lookup", "K"}},
      {"vorna", {"machine"}},
      {"vorna", {"screen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.args.empty() ? "" : " " + c.args[0]));
    const auto r =
        RunBuiltProgram(c.program, c.args, "", dir(), {"VORNA_MACHINE=/nonexistent/m.img"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("/nonexistent/m.img"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
  }
}

// --help or --version as the only argument is answered without the program
// doing its work: no machine image made, no file written or emptied. Any
// other argument is ignored as before (basrun with "x" runs its program).
TEST_F(ProgramTest, HelpAndVersionAloneTouchNeitherMachineNorFiles) {
  WriteFile("list.bas", "PRINT 1\n");
  ASSERT_EQ(RunBuiltProgram("vorna", {"build", "list.bas", "-o", "built"}, "", dir()).status, 0);
  WriteFile("CANVAS.DAT", "K\r\nV\r\n");
  const std::string image = dir() + "/unused.img";
  const std::vector<std::string> env = {"VORNA_MACHINE=" + image};
  const auto listing = [&] {
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(dir())) {
      names += e.path().filename().string() + "\n";
    }
    return names;
  };
  const std::string before = listing();
  for (const char* program : {"basrun", "vidtest", "popstore", "savepos", "putmail", "built"}) {
    SCOPED_TRACE(program);
    const std::string path = std::string(program) == "built" ? dir() + "/built" : program;
    const auto help = RunBuiltProgram(path, {"--help"}, "", dir(), env);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const auto version = RunBuiltProgram(path, {"--version"}, "", dir(), env);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind(std::string(program) + " ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
  }
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "K\r\nV\r\n");
  // Not alone, or another word: the program runs (and makes its machine).
  EXPECT_EQ(RunBuiltProgram("basrun", {"--help", "x"}, "", dir(), env).status, 0);
  EXPECT_TRUE(std::filesystem::exists(image));
}

}  // namespace
}  // namespace vorna
