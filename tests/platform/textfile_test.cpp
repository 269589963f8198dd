// The text-file rules: line ends, Ctrl-Z, the number readers and the line
// reader's field, buffering and name mapping.
#include "platform/dos/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace vorna::dos {
namespace {

using vorna::testing::MachineTest;

class TextFileTest : public MachineTest {
 protected:
  TextFile Open(std::string_view content) {
    WriteFile("in.txt", content);
    TextFile f;
    Assign(f, "in.txt");
    EXPECT_EQ(Reset(f), kIoOk);
    return f;
  }
  std::vector<std::string> Lines(std::string_view content, int count, int field = 255) {
    TextFile f = Open(content);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      Text255 t;
      EXPECT_EQ(ReadLine(f, &t, field), kIoOk);
      out.push_back(t.str());
    }
    Close(f);
    return out;
  }
};

TEST_F(TextFileTest, LineReaderRules) {
  struct Case {
    const char* label;
    std::string content;
    int field;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"CR LF", "ab\r\ncd\r\n", 255, {"ab", "cd", ""}},
      {"lone CR ends a line", "ab\rcd\r", 255, {"ab", "cd", ""}},
      {"lone LF is no line end", "ab\ncd\r\n", 255, {"ab\ncd", ""}},
      {"CR then two LF: the second is text", "ab\r\n\ncd", 255, {"ab", "\ncd", ""}},
      {"Ctrl-Z ends the file inside a line",
       "ab\x1A"
       "cd\r\nef",
       255,
       {"ab", "", ""}},
      {"no final line end", "ab\r\ncd", 255, {"ab", "cd", ""}},
      {"empty lines are lines", "\r\n\r\nx", 255, {"", "", "x"}},
      {"long line cut to the field, rest skipped", "abcdefgh\r\nij", 3, {"abc", "ij", ""}},
      {"end of file gives empty texts", "", 255, {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Lines(c.content, static_cast<int>(c.lines.size()), c.field), c.lines);
  }
}

TEST_F(TextFileTest, LongLinesAcrossBufferBoundaries) {
  const std::string line(300, 'x');
  const auto lines = Lines(line + "\r\nnext\r\n", 2);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST_F(TextFileTest, NumberReaders) {
  struct Case {
    const char* label;
    std::string content;
    std::vector<double> reals;
    std::vector<int> ints;  // -106 marks an I/O error 106 for that read
  };
  const std::vector<Case> cases = {
      {"after blanks, tabs and empty lines", " \t\r\n\r\n  12\r\n5", {12, 5}, {12, 5}},
      {"rest of the line skipped", "12 34\r\n56\r\n", {12, 56}, {12, 56}},
      {"stored number form", " 1.2500000000E+01\r\n", {12.5}, {-106}},
      {"signs", "-7\r\n+8\r\n", {-7, 8}, {-7, 8}},
      {"not a number", "abc\r\n9\r\n", {0, 9}, {-106, 9}},
      {"end of file reads 0", "", {0, 0}, {0, 0}},
      {"lone LF is blank to the number reader", "1\n2\r\n3", {1, 3}, {1, 3}},
      {"Ctrl-Z ends the file",
       "1\r\n\x1A"
       "2\r\n",
       {1, 0},
       {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TextFile f = Open(c.content);
    for (double want : c.reals) {
      double v = -1;
      EXPECT_EQ(ReadReal(f, &v), kIoOk);
      EXPECT_DOUBLE_EQ(v, want);
    }
    Close(f);
    f = Open(c.content);
    for (int want : c.ints) {
      std::int32_t v = -1;
      const int e = ReadInteger(f, &v);
      if (want == -106) {
        EXPECT_EQ(e, kInvalidNumericFormat);
      } else {
        EXPECT_EQ(e, kIoOk);
        EXPECT_EQ(v, want);
      }
    }
    Close(f);
  }
}

TEST_F(TextFileTest, OnlyTheFirst64CharactersOfANumberCount) {
  // 64 zeros then a 5: the 5 lies beyond the characters that count.
  const std::string run = std::string(64, '0') + "5";
  TextFile f = Open(run + "\r\n" + std::string(63, '0') + "5\r\n");
  double v = -1;
  EXPECT_EQ(ReadReal(f, &v), kIoOk);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ReadReal(f, &v), kIoOk);
  EXPECT_EQ(v, 5);  // 64 characters: all count
  Close(f);
}

TEST_F(TextFileTest, WritingUsesCrLfAndBuffersUntilClose) {
  TextFile f;
  Assign(f, "out.txt");
  ASSERT_EQ(Rewrite(f), kIoOk);
  EXPECT_EQ(Write(f, "hello"), kIoOk);
  EXPECT_EQ(WriteLineEnd(f), kIoOk);
  EXPECT_EQ(ReadFile("out.txt"), "");  // still in the 128-byte buffer
  const std::string long_text(200, 'y');
  Write(f, long_text);
  EXPECT_EQ(ReadFile("out.txt").size(), 128u);  // one full buffer reached the file
  EXPECT_EQ(Close(f), kIoOk);
  EXPECT_EQ(ReadFile("out.txt"), "hello\r\n" + long_text);
  EXPECT_EQ(Close(f), kFileNotOpen);
}

TEST_F(TextFileTest, NamesAreCaseBlindAndErrorsAreDosNumbers) {
  WriteFile("CANVAS.DAT", "12\r\n");
  TextFile f;
  Assign(f, "canvas.dat");
  ASSERT_EQ(Reset(f), kIoOk);
  std::int32_t v = 0;
  ReadInteger(f, &v);
  EXPECT_EQ(v, 12);
  Close(f);

  Assign(f, "canvas.dat");
  ASSERT_EQ(Rewrite(f), kIoOk);  // rewrites the existing CANVAS.DAT, not a second file
  Write(f, "x");
  Close(f);
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "x");

  Assign(f, "missing.dat");
  EXPECT_EQ(Reset(f), kFileNotFound);
  Assign(f, "nodir\\file.dat");
  EXPECT_EQ(Reset(f), kPathNotFound);
  EXPECT_EQ(Rewrite(f), kPathNotFound);

  ASSERT_EQ(mkdir((dir() + "/Sub").c_str(), 0700), 0);
  WriteFile("Sub/Data.Txt", "5\r\n");
  Assign(f, "SUB\\DATA.TXT");
  ASSERT_EQ(Reset(f), kIoOk);
  ReadInteger(f, &v);
  EXPECT_EQ(v, 5);
  Close(f);

  ASSERT_EQ(chmod((dir() + "/Sub").c_str(), 0500), 0);
  Assign(f, "sub\\new.txt");
  if (geteuid() != 0) {
    EXPECT_EQ(Rewrite(f), kAccessDenied);
  }
  chmod((dir() + "/Sub").c_str(), 0700);
}

TEST_F(TextFileTest, NulDeviceSwallowsOutputAndReadsEmpty) {
  TextFile f;
  Assign(f, "nul");
  ASSERT_EQ(Rewrite(f), kIoOk);
  EXPECT_EQ(Write(f, "gone"), kIoOk);
  EXPECT_EQ(Close(f), kIoOk);
  Assign(f, "NUL");
  ASSERT_EQ(Reset(f), kIoOk);
  Text255 t = "x";
  EXPECT_EQ(ReadLine(f, &t), kIoOk);
  EXPECT_TRUE(t.empty());
  Close(f);
}

}  // namespace
}  // namespace vorna::dos
