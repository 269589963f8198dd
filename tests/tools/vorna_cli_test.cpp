// The vorna verbs run as a user runs them: usage errors and their statuses,
// `vorna check` on files, and `vorna run --warn` with the exact lines it
// writes to standard error while the program runs.
#include <sys/stat.h>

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
      {{}, 2, "vorna: missing verb"},
      {{"run"}, 2, "vorna run: missing FILE"},
      {{"mail", "send"}, 2, "vorna mail: expected"},
      {{"machine", "x"}, 2, "vorna machine: unexpected argument 'x'"},
      {{"frobnicate"}, 2, "vorna: unknown verb 'frobnicate'"},
      {{"screen", "--png"}, 2, "vorna screen: --png needs a FILE"},
      {{"screen", "--text", "--ansi"}, 2, "vorna screen: --text and --ansi cannot be combined"},
      {{"screen", "--png", "a.png", "--raw"},
       2,
       "vorna screen: --png and --raw cannot be combined"},
      {{"screen", "--text", "--text"}, 0, ""},
      {{"check"}, 2, "vorna check: missing FILE"},
      {{"check", "--bogus", "clean.bas"}, 2, "vorna check: unknown option --bogus"},
      {{"check", "clean.bas", "clean.bas"}, 2, "vorna check: only one FILE"},
      {{"check", "missing.bas"}, 1, "cannot read missing.bas"},
      {{"check", "clean.bas"}, 0, ""},
      {{"run", "--warn"}, 2, "vorna run: missing FILE"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const ProgramResult r = Vorna(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.err == '\0') {
      EXPECT_EQ(r.err, "");
    } else if (c.status == 2) {
      // A usage error is what is wrong and where to look, not the whole help.
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n') + 1 + std::string("Try 'vorna --help'.\n").size(), r.err.size())
          << r.err;
      EXPECT_TRUE(r.err.ends_with("\nTry 'vorna --help'.\n")) << r.err;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
  const ProgramResult version = Vorna({"--version"});
  EXPECT_EQ(version.out.rfind("vorna ", 0), 0u) << version.out;
  EXPECT_NE(Vorna({"help", "check"}).out.find("Usage: vorna check [--format json] FILE"),
            std::string::npos);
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

// A list from standard input ("-") and a list that is a script: its "#!"
// line is no statement for run, check or build, and the line numbers of
// what follows stay the file's.
TEST_F(VornaCliTest, ListsFromStandardInputAndScripts) {
  const std::string list = "PRINT 42\nLET X 5\n";
  const std::string script = "#!/usr/bin/env -S vorna run --warn\n" + list;
  WriteFile("plain.bas", list);
  WriteFile("script.bas", script);
  chmod((dir() + "/script.bas").c_str(), 0755);
  ASSERT_EQ(Vorna({"reset"}).status, 0);
  const ProgramResult plain = Vorna({"run", "plain.bas"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_NE(plain.out.find("     42\n"), std::string::npos) << plain.out;

  ASSERT_EQ(Vorna({"reset"}).status, 0);
  const ProgramResult piped = Vorna({"run", "-"}, list);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, plain.out);

  // Started as a script by the system, through env and the PATH.
  ASSERT_EQ(Vorna({"reset"}).status, 0);
  const ProgramResult started = RunBuiltProgram(dir() + "/script.bas", {}, "", dir(),
                                                {"PATH=" + BinPath("") + ":/usr/bin:/bin"});
  EXPECT_EQ(started.status, 0) << started.err;
  EXPECT_EQ(started.out, plain.out);
  EXPECT_EQ(started.err, dir() + "/script.bas:3: = expected.\n");

  const ProgramResult checked = Vorna({"check", "script.bas"});
  EXPECT_EQ(checked.err.find("script.bas:1:"), std::string::npos) << checked.err;
  EXPECT_NE(checked.err.find("script.bas:3:1:"), std::string::npos) << checked.err;
  const ProgramResult checked_piped = Vorna({"check", "-"}, script);
  EXPECT_EQ(checked_piped.err.find("-:1:"), std::string::npos) << checked_piped.err;
  EXPECT_NE(checked_piped.err.find("-:3:1:"), std::string::npos) << checked_piped.err;

  ASSERT_EQ(Vorna({"build", "script.bas", "-o", "built"}).status, 0);
  ASSERT_EQ(Vorna({"reset"}).status, 0);
  const ProgramResult built = RunBuiltProgram(dir() + "/built", {}, "", dir());
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, plain.out);
}

// A graphics screen has no text to show: `vorna screen` says to save a
// picture instead of printing 25 empty lines.
TEST_F(VornaCliTest, ScreenInGraphicsModePointsToPng) {
  WriteFile("pic.bas", "SCREEN VGAHI\nLINE 0 , 0 , 639 , 479\n");
  ASSERT_EQ(Vorna({"run", "pic.bas"}).status, 0);
  for (const char* form : {"--text", "--ansi"}) {
    SCOPED_TRACE(form);
    const ProgramResult r = Vorna({"screen", form});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("graphics mode"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--png FILE"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  EXPECT_EQ(Vorna({"screen", "--png", "pic.png"}).status, 0);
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

// Editors and CI read one JSON object a line on standard output; a
// character without a code page 437 form is a finding at its column, and the
// rest of the file is still checked.
TEST_F(VornaCliTest, CheckFormatJsonAndCharactersWithoutCodePageForm) {
  WriteFile("uni.bas", "PRINT \"\xe2\x82\xac 5\"\nPRNT 1\n");
  const ProgramResult text = Vorna({"check", "uni.bas"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err,
            "uni.bas:1:8: the character \xe2\x82\xac (U+20AC) has no code page 437 form: vorna run "
            "refuses the file; write a code page 437 character instead (checked here as '?')\n"
            "uni.bas:2:1: unknown statement 'PRNT' (PRINT?): the word is skipped\n");
  const ProgramResult json = Vorna({"check", "--format", "json", "uni.bas"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(
      json.out,
      "{\"code\":\"no-code-page-form\",\"column\":8,\"end_column\":9,\"file\":\"uni.bas\","
      "\"line\":1,\"message\":\"the character \xe2\x82\xac (U+20AC) has no code page 437 form: "
      "vorna run refuses the file; write a code page 437 character instead (checked here as "
      "'?')\",\"severity\":\"error\"}\n"
      "{\"code\":\"unknown-statement\",\"column\":1,\"end_column\":5,\"file\":\"uni.bas\","
      "\"line\":2,\"message\":\"unknown statement 'PRNT' (PRINT?): the word is skipped\","
      "\"severity\":\"error\"}\n");
  EXPECT_EQ(Vorna({"check", "--format", "xml", "uni.bas"}).status, 2);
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
      {"the evaluator's messages, once for each line and message",
       "PRINT LEFT$(\"A\" 1) ; LEFT$(\"B\" 1)\nPRINT (1+2\nLET A$ = CONCAT$(\"A\" \"B\")\n",
       "prog.bas:1: Error: \",\" -expected in string expression.\n"
       "prog.bas:2: Missing brackets\n"
       "prog.bas:3: Error: \",\" -expected in string expression.\n"},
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

// Like sh -x: each statement as prepared (an IF's part as a statement of
// its own), and under it the skipped words and the stored variables.
TEST_F(VornaCliTest, RunTraceShowsStatementsSkippedWordsAndStores) {
  WriteFile("t.bas",
            "LET N = 1\nprnt n\nIF N = 1 THEN LET A$ = \"yes\" ELSE PRINT 0\nDIM Q[2]\n\n");
  const ProgramResult traced = Vorna({"run", "--trace", "t.bas"});
  EXPECT_EQ(traced.status, 0);
  EXPECT_EQ(traced.err,
            "t.bas:1: LET N = 1\n"
            "  N =  1.0000000000E+00\n"
            "t.bas:2: PRNT N\n"
            "  skipped PRNT (no keyword)\n"
            "  skipped N (no keyword)\n"
            "t.bas:3: IF N = 1 THEN LET A$ = \"yes\" ELSE PRINT 0\n"
            "t.bas:3: LET A$ = \"yes\" \n"
            "  A$ = \"yes\"\n"
            "t.bas:4: DIM Q[2]\n"
            "  Q[1] = 0\n"
            "  Q[2] = 0\n"
            "t.bas:5: \n");
  ASSERT_EQ(Vorna({"reset"}).status, 0);
  EXPECT_EQ(Vorna({"run", "t.bas"}).out, traced.out);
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
