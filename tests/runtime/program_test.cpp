// Whole programs: basrun with its built-in list, statement lists loaded from
// files, standalone programs built from the stub, and the vorna run/build
// verbs. The programs run in the test's directory on the test's machine
// image, so the screen they leave is read back with Row and CharAt.
#include <sys/stat.h>

#include <fstream>

#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "tests/runtime/runtime_fixture.h"
#include "tools/vorna/run_build.h"

namespace vorna::runtime {
namespace {

using testing::BinPath;
using testing::ProgramResult;

class ProgramTest : public RuntimeTest {
 protected:
  ProgramResult Run(const std::string& program, const std::string& keys,
                    const std::vector<std::string>& args = {}) {
    return testing::RunBuiltProgram(program, args, keys, dir());
  }
  // Builds a program from statement texts with the stub of the build.
  std::string Build(const std::vector<std::string>& statements, const std::string& name) {
    std::string text;
    for (const auto& s : statements) text += s + "\n";
    StatementList list;
    std::string error;
    EXPECT_TRUE(ParseStatementList(text, "test", &list, &error)) << error;
    const std::string out = dir() + "/" + name;
    EXPECT_TRUE(BuildExecutable(list, BinPath("basrun-stub"), out, &error)) << error;
    return out;
  }
};

TEST_F(ProgramTest, BasrunPutsTheTypedLineAtTheCanvasPosition) {
  WriteFile("CANVAS.DAT", "12\r\n5\r\n");
  const ProgramResult r = Run("basrun", "hello\r");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Made with Vorna Basic Version 1.0"), std::string::npos);
  EXPECT_EQ(Row(5), std::string(11, ' ') + "hello");
  EXPECT_EQ(CharAt(12, 5), 'h');
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "HELLO\r\n");
}

TEST_F(ProgramTest, BasrunWithoutCanvasStillWritesTheLine) {
  const ProgramResult r = Run("basrun", "hi there\r");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Error opening file"), std::string::npos);
  EXPECT_EQ(ReadFile("canvas.dat"), "HI THERE\r\n");
}

TEST_F(ProgramTest, StopAndEndBringTheSnapshotBack) {
  for (const char* last : {"STOP", "END", "IF 1 = 1 THEN END PRINT 2"}) {
    SCOPED_TRACE(last);
    console::ClrScr();  // the banner starts at the machine's cursor
    const std::string prog = Build({"PRINT 1", "GOTOXY 40 , 20", last, "PRINT 3"}, "prog");
    const ProgramResult r = Run(prog, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Row(1), "Made with Vorna Basic Version 1.0");
    EXPECT_EQ(Row(3), "Statement runtime for the vorna virtual PC.");
    EXPECT_EQ(Row(7), "");
    EXPECT_EQ(r.out.find("      3"), std::string::npos);
    EXPECT_EQ(console::WhereX(), 1);
    EXPECT_EQ(console::WhereY(), 7);
  }
}

TEST_F(ProgramTest, StopAfterAGraphicsProgramBringsBackOnlyItsOwnStart) {
  // The first program leaves the screen in graphics mode, with its text
  // still in text memory; the second starts in text mode and snapshots that.
  ASSERT_EQ(Run(Build({"GOTOXY 1 , 10", "PRINT \"STALE\"", "SCREEN VGAHI"}, "graphics"), "").status,
            0);
  ASSERT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeGraphics);
  const ProgramResult r = Run(Build({"PRINT 1", "STOP"}, "stop"), "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeText);
  EXPECT_EQ(Row(1), "Made with Vorna Basic Version 1.0");
  for (int row = 6; row <= pc::kTextRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Row(row), "");
  }
  EXPECT_EQ(console::WhereY(), 7);
}

TEST_F(ProgramTest, BannerColours) {
  const std::string prog = Build({"STOP"}, "prog");
  ASSERT_EQ(Run(prog, "").status, 0);
  const struct {
    int column;
    int colour;
  } pieces[] = {{1, 11}, {2, 6}, {11, 10}, {12, 14}, {17, 5}, {18, 14}, {23, 15}, {31, 7}};
  for (const auto& p : pieces) {
    SCOPED_TRACE(p.column);
    EXPECT_EQ(AttrAt(p.column, 1) & 0x0F, p.colour);
  }
}

TEST_F(ProgramTest, EditorThroughTheKeyboardPipe) {
  // Width 5 from column 75.
  const std::string prog = Build(
      {"GOTOXY 75 , 2", "INPUT A$", "OPEN \"out.txt\" FOR OUTPUT AS 1", "WRITE 1 , A$", "CLOSE 1"},
      "prog");
  const ProgramResult r = Run(prog, "abcdef\r");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out.txt"), "ABCFED\r\n");
  EXPECT_EQ(Row(2), std::string(74, ' ') + "abcfe");  // F pushed past the field
}

TEST_F(ProgramTest, OpenChannelsReachTheDiskAtTheEnd) {
  const std::string prog =
      Build({"LET N = 1", "OPEN \"x.txt\" FOR OUTPUT AS 1", "WRITE 1 , N"}, "prog");
  EXPECT_EQ(Run(prog, "").status, 0);
  EXPECT_EQ(ReadFile("x.txt"), " 1.0000000000E+00\r\n");
}

TEST_F(ProgramTest, RunTimeErrorsEndWithTheirNumber) {
  const std::string prog = Build({"PRINT 1/0", "PRINT 2"}, "prog");
  const ProgramResult r = Run(prog, "");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.out.find("Runtime error 200 at "), std::string::npos);
}

// vorna run and built programs add one line on stderr: where, which error,
// what it means, and the statement as written; the screen keeps the DOS form.
TEST_F(ProgramTest, RunTimeErrorLineSaysWhere) {
  const struct {
    const char* statement;
    int code;
    const char* meaning;
  } cases[] = {
      {"print 1/0", 200, "division by zero"},
      {"PRINT 2^200", 205, "floating point overflow"},
      {"LET R = SQRT(-1)", 207, "invalid floating point operation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    const std::string tail = ":2: runtime error " + std::to_string(c.code) + " (" + c.meaning +
                             "): " + c.statement + "\n";
    WriteFile("prog.bas", std::string("PRINT 1\n") + c.statement + "\nPRINT 2\n");
    const ProgramResult run = Run("vorna", "", {"run", "prog.bas"});
    EXPECT_EQ(run.status, c.code);
    EXPECT_NE(run.out.find("Runtime error " + std::to_string(c.code) + " at "), std::string::npos);
    EXPECT_EQ(run.err, "prog.bas" + tail);
    const ProgramResult built = Run(Build({"PRINT 1", c.statement, "PRINT 2"}, "prog"), "");
    EXPECT_EQ(built.status, c.code);
    EXPECT_EQ(built.err, "prog" + tail);
  }
  // A program that ends well, or by STOP, adds nothing.
  WriteFile("fine.bas", "PRINT 1\nSTOP\n");
  EXPECT_EQ(Run("vorna", "", {"run", "fine.bas"}).err, "");
}

TEST_F(ProgramTest, SelfRunningTextEndsAtTheNestingBound) {
  const std::string prog =
      Build({"LET A$ = CONCAT$(\"RUN A\",\"$\")", "RUN A$", "PRINT 5"}, "prog");
  const ProgramResult r = Run(prog, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("      5"), std::string::npos);
}

TEST_F(ProgramTest, BuiltProgramNeedsNoFileAndStubAloneRefuses) {
  WriteFile("list.bas", "PRINT \"built\"\r\nPRINT 4\n");
  char arg0[] = "build";
  char arg1[] = "list.bas";
  char arg2[] = "-o";
  std::string out = dir() + "/sub";
  ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
  out += "/prog";
  std::string stub = BinPath("basrun-stub");
  char* argv[] = {arg0, arg1, arg2, out.data(), const_cast<char*>("--stub"), stub.data()};
  ASSERT_EQ(tools::VornaBuild(6, argv), 0);
  std::remove((dir() + "/list.bas").c_str());
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  const ProgramResult r = Run(out, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("built"), std::string::npos);
  EXPECT_NE(r.out.find("      4"), std::string::npos);

  const ProgramResult bare = Run("basrun-stub", "");
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.err.find("carries no statement list"), std::string::npos);
}

// A long list is read as it runs, from the program's own file: lines
// across the blocks it is read in, and one that is not ASCII (a built
// program's list is stored as it is read, code page 437).
TEST_F(ProgramTest, BuiltProgramWithALongListRunsItWhole) {
  std::vector<std::string> statements = {"LET N = 0"};
  for (int i = 0; i < 12000; ++i) {
    statements.push_back("LET N = N + 1" + std::string(static_cast<std::size_t>(i % 9), ' '));
  }
  statements.push_back("PRINT \"caf\x82\"");
  statements.push_back("PRINT N");
  const ProgramResult r = Run(Build(statements, "prog"), "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("caf\xc3\xa9\n  12000"), std::string::npos) << r.out;
}

// A long list is checked a block at a time before it runs: a line across
// the end of a block, or at the end of the list without a line end, is
// measured whole, a CR before its LF not counted; a byte above 7Fh in the
// last, partial block sends the list to be read whole and decoded.
TEST_F(ProgramTest, LongListsAreCheckedAcrossBlocks) {
  // `bytes` of lines of at most 100 characters.
  const auto lines = [](std::size_t bytes) {
    std::string text;
    for (; bytes > 100; bytes -= 100) text += std::string(99, 'A') + "\n";
    if (bytes > 0) text += std::string(bytes - 1, 'A') + "\n";
    return text;
  };
  const std::string x255(255, 'X');
  const struct {
    const char* label;
    std::string line;
    bool last;   // the list's last line
    int length;  // 0: it fits; else the length the error gives
  } kCases[] = {
      {"255", x255 + "\n", false, 0},
      {"255 and CR LF", x255 + "\r\n", false, 0},
      {"256", x255 + "X\n", false, 256},
      {"256 and CR LF", x255 + "X\r\n", false, 256},
      {"255 and CR CR LF", x255 + "\r\r\n", false, 256},
      {"300", std::string(300, 'X') + "\n", false, 300},
      {"last, 255", x255, true, 0},
      {"last, 255 and CR", x255 + "\r", true, 0},
      {"last, 256", x255 + "X", true, 256},
  };
  const std::size_t block = StatementFile::kBlock;
  for (const auto& c : kCases) {
    // From well before the end of the first block to across its end.
    for (const std::size_t at :
         {block - 1000, block - 257, block - 256, block - 255, block - 1, block, 3 * block - 300}) {
      SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(at));
      const std::string text = lines(at) + c.line + (c.last ? "" : lines(block));
      WriteFile("long.bas", text);
      StatementFile file;
      std::string error;
      const std::string path = dir() + "/long.bas";
      const bool opened = OpenStatementFile(path, &file, &error);
      if (c.length == 0) {
        EXPECT_TRUE(opened) << error;
        EXPECT_EQ(file.whole, text.size() <= block);  // a short list is read whole
      } else {
        EXPECT_FALSE(opened);
        const std::size_t number = (at + 99) / 100 + 1;
        EXPECT_EQ(error, path + ":" + std::to_string(number) +
                             ": statement longer than 255 characters (" + std::to_string(c.length) +
                             ")");
      }
    }
  }
  for (const std::size_t at : {std::size_t{0}, block - 1, block, 2 * block + 50}) {
    SCOPED_TRACE("a byte above 7Fh at " + std::to_string(at));
    std::string text = lines(2 * block + 100);
    text[at] = '\x82';
    WriteFile("long.bas", text);
    StatementFile file;
    std::string error;
    ASSERT_TRUE(OpenStatementFile(dir() + "/long.bas", &file, &error)) << error;
    EXPECT_TRUE(file.whole);
    EXPECT_EQ(file.list.View(at / 100).substr(at % 100, 1), "\x82");
  }
}

TEST_F(ProgramTest, BuildErrors) {
  StatementList list;
  std::string error;
  ASSERT_TRUE(ParseStatementList("PRINT 1", "test", &list, &error));
  EXPECT_FALSE(BuildExecutable(list, BinPath("basrun-stub"), dir() + "/no/such/dir/prog", &error));
  EXPECT_NE(error.find("cannot write " + dir() + "/no/such/dir/prog"), std::string::npos);
  EXPECT_FALSE(BuildExecutable(list, dir() + "/missing-stub", dir() + "/prog", &error));
  EXPECT_NE(error.find("missing-stub"), std::string::npos);

  char b[] = "build";
  char f[] = "list.bas";
  char* only_file[] = {b, f};
  EXPECT_EQ(tools::VornaBuild(2, only_file), 2);  // no -o
  char* none[] = {b};
  EXPECT_EQ(tools::VornaBuild(1, none), 2);
  char o[] = "-o";
  char p[] = "prog";
  char* missing_list[] = {b, f, o, p};
  EXPECT_EQ(tools::VornaBuild(4, missing_list), 1);  // list.bas does not exist
  char help[] = "--help";
  char* with_help[] = {b, help};
  EXPECT_EQ(tools::VornaBuild(2, with_help), 0);
}

// `vorna build` never destroys its own input, and starts only from a stub of
// this suite.
TEST_F(ProgramTest, BuildRefusesToReplaceItsInputsOrUseAForeignStub) {
  const std::string source = "PRINT 1\n";
  WriteFile("list.bas", source);
  const std::string stub_copy = dir() + "/stub";
  {
    std::ifstream in(BinPath("basrun-stub"), std::ios::binary);
    std::ofstream out(stub_copy, std::ios::binary);
    out << in.rdbuf();
  }
  const std::string stub_bytes = ReadFile("stub");
  ASSERT_EQ(::link((dir() + "/list.bas").c_str(), (dir() + "/hard.bas").c_str()), 0);
  struct Case {
    const char* name;
    std::string out;
    std::string stub;
  };
  const Case cases[] = {
      {"the list by its name", "list.bas", stub_copy},
      {"the list by another name", dir() + "/./list.bas", stub_copy},
      {"the list through a hard link", "hard.bas", stub_copy},
      {"the stub", dir() + "/stub", stub_copy},
      {"a foreign stub", "prog", "/bin/ls"},
      {"the list as stub", "prog", dir() + "/list.bas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = c.out;
    std::string stub = c.stub;
    char* argv[] = {const_cast<char*>("build"),  const_cast<char*>("list.bas"),
                    const_cast<char*>("-o"),     out.data(),
                    const_cast<char*>("--stub"), stub.data()};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(tools::VornaBuild(6, argv), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("vorna build: "), std::string::npos) << said;
    EXPECT_EQ(ReadFile("list.bas"), source);
    EXPECT_EQ(ReadFile("stub"), stub_bytes);
    struct stat info {};
    EXPECT_NE(::stat((dir() + "/prog").c_str(), &info), 0);
  }
  // The suite's own programs carry no mark (they only look for it); the
  // stub and what is built from it do.
  auto bytes_of = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_TRUE(IsProgramStub(stub_bytes));
  EXPECT_FALSE(IsProgramStub(bytes_of(BinPath("vorna"))));
  EXPECT_FALSE(IsProgramStub(bytes_of(BinPath("basrun"))));
}

TEST_F(ProgramTest, RunVerbErrors) {
  char r[] = "run";
  char* none[] = {r};
  EXPECT_EQ(tools::VornaRun(1, none), 2);
  char missing[] = "missing.bas";
  char* missing_file[] = {r, missing};
  EXPECT_EQ(tools::VornaRun(2, missing_file), 1);
  char bad[] = "--bogus";
  char* bad_option[] = {r, bad};
  EXPECT_EQ(tools::VornaRun(2, bad_option), 2);
}

TEST(StatementListTest, Parse) {
  StatementList list;
  std::string error;
  ASSERT_TRUE(ParseStatementList("PRINT 1\r\n\nPRINT 2", "f.bas", &list, &error));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].str(), "PRINT 1");
  EXPECT_EQ(list[1].str(), "");
  EXPECT_EQ(list[2].str(), "PRINT 2");
  ASSERT_TRUE(ParseStatementList("A\n", "f.bas", &list, &error));
  EXPECT_EQ(list.size(), 1u);
  // Each statement starts behind the previous line end, whichever it was.
  const struct {
    const char* text;
    std::vector<std::string> statements;
  } kCases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"\r\n\n\r\nC", {"", "", "", "C"}},
      {"A\rB\nC\r", {"A\rB", "C"}},
      {"X\r\r\nY", {"X\r", "Y"}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(ParseStatementList(c.text, "f.bas", &list, &error));
    std::vector<std::string> got;
    for (std::size_t i = 0; i < list.size(); ++i) got.push_back(list[i].str());
    EXPECT_EQ(got, c.statements);
  }
  const std::string ok_line(255, 'A');
  const std::string long_line(256, 'A');
  ASSERT_TRUE(ParseStatementList(ok_line, "f.bas", &list, &error));
  EXPECT_FALSE(ParseStatementList("PRINT 1\n" + long_line + "\n", "f.bas", &list, &error));
  EXPECT_EQ(error, "f.bas:2: statement longer than 255 characters (256)");
}

TEST(StatementListTest, LoadErrorsNameTheFile) {
  StatementList list;
  std::string error;
  EXPECT_FALSE(LoadStatementList("/nonexistent/list.bas", &list, &error));
  EXPECT_EQ(error, "cannot read /nonexistent/list.bas: No such file or directory");
  EXPECT_FALSE(LoadStatementList("/", &list, &error));
  EXPECT_EQ(error, "cannot read /: Is a directory");
}

TEST(StatementListTest, EmbeddedProgramIsTheTenStatements) {
  const StatementList list = EmbeddedProgram();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0].str(), "DIM QUIT[23]");
  EXPECT_EQ(list[1].str(), "OPEN \"canvas.dat\" FOR INPUT AS 1");
  EXPECT_EQ(list[6].str(), "INPUT TEKST$");
  EXPECT_EQ(list[9].str(), "CLOSE 3");
}

}  // namespace
}  // namespace vorna::runtime
