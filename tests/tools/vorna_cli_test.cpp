// The vorna verbs run as a user runs them: usage errors and their statuses,
// `vorna check` on files, and `vorna run --warn` with the exact lines it
// writes to standard error while the program runs.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace vorna::testing {
namespace {

class VornaCliTest : public MachineTest {
 protected:
  ProgramResult Vorna(const std::vector<std::string>& args, const std::string& keys = "") {
    return RunBuiltProgram("vorna", args, keys, dir());
  }
};

TEST_F(VornaCliTest, UsageErrorsAndStatuses) {
  WriteFile("clean.bas", "PRINT 1\r\n");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // a piece of stderr ("" for none)
  } cases[] = {
      {{"--version"}, 0, ""},
      {{"help"}, 0, ""},
      {{"help", "check"}, 0, ""},
      {{}, 2, "usage: vorna"},
      {{"frobnicate"}, 2, "unknown verb 'frobnicate'"},
      {{"screen", "--png"}, 2, "--png needs a FILE"},
      {{"screen", "--text", "--ansi"}, 2, "--text and --ansi cannot be combined"},
      {{"screen", "--png", "a.png", "--raw"}, 2, "--png and --raw cannot be combined"},
      {{"screen", "--text", "--text"}, 0, ""},
      {{"check"}, 2, "missing FILE"},
      {{"check", "--bogus", "clean.bas"}, 2, "unknown option --bogus"},
      {{"check", "clean.bas", "clean.bas"}, 2, "only one FILE"},
      {{"check", "missing.bas"}, 1, "cannot read missing.bas"},
      {{"check", "clean.bas"}, 0, ""},
      {{"run", "--warn"}, 2, "missing FILE"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const ProgramResult r = Vorna(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.err == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
  const ProgramResult version = Vorna({"--version"});
  EXPECT_EQ(version.out.rfind("vorna ", 0), 0u) << version.out;
  EXPECT_NE(Vorna({"help", "check"}).out.find("Usage: vorna check FILE"), std::string::npos);
}

TEST_F(VornaCliTest, BuildFindsTheStubBesideVornaOrUnderLibVorna) {
  // An installed layout made by hand: PREFIX/bin/vorna, and the stub first
  // missing, then in PREFIX/lib/vorna.
  namespace fs = std::filesystem;
  const fs::path prefix = fs::path(dir()) / "prefix";
  fs::create_directories(prefix / "bin");
  fs::copy_file(BinPath("vorna"), prefix / "bin" / "vorna");
  WriteFile("hello.bas", "PRINT 42\r\n");
  const std::string vorna = (prefix / "bin" / "vorna").string();
  ProgramResult r = RunBuiltProgram(vorna, {"build", "hello.bas", "-o", "hello"}, "", dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("no program stub found (looked for " + (prefix / "bin").string() +
                 "/basrun-stub and " + (prefix / "bin").string() + "/../lib/vorna/basrun-stub)"),
      std::string::npos)
      << r.err;
  fs::create_directories(prefix / "lib" / "vorna");
  fs::copy_file(BinPath("basrun-stub"), prefix / "lib" / "vorna" / "basrun-stub");
  r = RunBuiltProgram(vorna, {"build", "hello.bas", "-o", "hello"}, "", dir());
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunBuiltProgram(dir() + "/hello", {}, "", dir());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Row(1), "     42");
}

TEST_F(VornaCliTest, CheckWritesFileLineColumn) {
  WriteFile("typo.bas", "CLS\r\nPRNT 1\r\nX = 7\r\n");
  const ProgramResult r = Vorna({"check", "typo.bas"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "typo.bas:2:1: unknown statement 'PRNT' (PRINT?): the word is skipped\n"
            "typo.bas:3:1: 'X = ...' assigns nothing: assignment needs LET (LET X = ...)\n");
}

TEST_F(VornaCliTest, RunWarnReportsEachStatementErrorAsItHappens) {
  const struct {
    const char* name;
    const char* program;
    const char* warnings;
  } cases[] = {
      {"clean", "PRINT 1\nLET A = 2\n", ""},
      {"one statement error a line",
       "LET X 5\nIF 1 = 1 PRINT 2\n\nREAD 1 , A\nOPEN \"o.txt\" FOR OUTPUT AS 50\nDIM Q\n",
       "prog.bas:1: = expected.\n"
       "prog.bas:2: THEN expected in IF construction\n"
       "prog.bas:4: File with number 1 not open for reading\n"
       "prog.bas:5: File number for opening files must be in the range 0 ---> 47\n"
       "prog.bas:6: [ expected.\n"},
      {"inside THEN and RUN, on the line that runs them",
       "LET S$ = \"LET Y 3\"\nIF 1 = 1 THEN LET Y 3\nRUN S$\n",
       "prog.bas:2: = expected.\nprog.bas:3: = expected.\n"},
      {"the program goes on after each", "LET X 5\nPRINT \"after\"\nSTOP\nLET Z 1\n",
       "prog.bas:1: = expected.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("prog.bas", c.program);
    // Each run starts on a fresh machine, so both transcripts start alike.
    ASSERT_EQ(Vorna({"reset"}).status, 0);
    const ProgramResult warned = Vorna({"run", "--warn", "prog.bas"});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, c.warnings);
    // Without the flag the program runs the same and says nothing.
    ASSERT_EQ(Vorna({"reset"}).status, 0);
    const ProgramResult quiet = Vorna({"run", "prog.bas"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, warned.out);
  }
}

TEST_F(VornaCliTest, CheckAgreesWithTheRuntimeOnTheLastVariable) {
  // 23 names are the runtime's, Q takes 126 and A the 150th: LAST is the
  // 151st and is stored; with Q[127] it would be the 152nd and is lost.
  WriteFile("fits.bas", "DIM Q[126]\nLET A = 1\nLET LAST = 5\nPRINT LAST\n");
  EXPECT_EQ(Vorna({"check", "fits.bas"}).status, 0);
  ASSERT_EQ(Vorna({"run", "fits.bas"}).status, 0);
  EXPECT_EQ(Row(1), "      5");
  WriteFile("lost.bas", "DIM Q[127]\nLET A = 1\nLET LAST = 5\nPRINT LAST\n");
  EXPECT_EQ(Vorna({"check", "lost.bas"}).status, 1);
  ASSERT_EQ(Vorna({"run", "lost.bas"}).status, 0);
  EXPECT_EQ(Row(1), "      0");
}

}  // namespace
}  // namespace vorna::testing
