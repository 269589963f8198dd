// The text-file rules: line ends, Ctrl-Z, the number readers and the line
// reader's field, buffering and name mapping.
#include "platform/dos/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "platform/dos/file_calls.h"
#include "platform/dos/halt.h"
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
      {"field full right before Ctrl-Z",
       "abc\x1A"
       "def\r\n",
       3,
       {"abc", "", ""}},
      {"CR LF across the buffer's edge",
       std::string(127, 'a') + "\r\nb",
       255,
       {std::string(127, 'a'), "b", ""}},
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

// A number's line read wherever the 128-byte buffer's end falls in it (a
// line of padding in front moves it): the same values, and the next line
// starts where it should.
TEST_F(TextFileTest, NumberLinesAcrossBufferBoundaries) {
  struct Case {
    const char* label;
    std::string content;
    std::vector<double> reals;
    const char* next_line;  // read after the numbers
  };
  const std::vector<Case> cases = {
      {"rest of the line skipped", "12 34\r\n56\r\nrest\r\n", {12, 56}, "rest"},
      {"blanks around, empty line behind", "  -3.5E2  \r\n\r\nnext", {-350}, ""},
      {"CR alone ends the line", "7\rX\r\n", {7}, "X"},
      {"lone LF is a blank", "1\n2\r\nafter", {1}, "after"},
      {"Ctrl-Z behind the CR ends the file",
       "8\r\x1A"
       "9\r\n",
       {8, 0},
       ""},
      {"Ctrl-Z in the line ends the file",
       "4 \x1A"
       "5\r\n6\r\n",
       {4, 0},
       ""},
      {"a long run", std::string(70, '0') + "1\r\n2\r\nz", {0, 2}, "z"},
  };
  for (const Case& c : cases) {
    for (int pad = 60; pad <= 135; ++pad) {
      SCOPED_TRACE(::testing::Message() << c.label << ", padding " << pad);
      TextFile f = Open(std::string(static_cast<std::size_t>(pad), 'p') + "\r\n" + c.content);
      Text255 line;
      ASSERT_EQ(ReadLine(f, &line), kIoOk);
      for (const double want : c.reals) {
        double v = -1;
        EXPECT_EQ(ReadReal(f, &v), kIoOk);
        EXPECT_DOUBLE_EQ(v, want);
      }
      EXPECT_EQ(ReadLine(f, &line), kIoOk);
      EXPECT_EQ(line.str(), c.next_line);
      Close(f);
    }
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

// The real reader's range: beyond the double's (overflow and underflow
// alike) and beyond 1.7E38 a number reads as 0, as does one below 2.9E-39;
// a sign and the stored form's parts in any arrangement the reader takes.
TEST_F(TextFileTest, RealsAtTheEdgesOfTheirRange) {
  const struct {
    const char* text;
    double value;
  } kCases[] = {
      {"+5", 5},
      {"-123456789012345", -123456789012345.0},
      {"-9999999999999999", -1e16},
      {"00000000000000000000000000000007", 7},
      {"+.5E+1", 5},
      {"5.", 5},
      {"-.25", -0.25},
      {"1.7E38", 1.7e38},
      {"-1.7E38", -1.7e38},
      {"1.7000000000001E38", 0},
      {"2.9E-39", 2.9e-39},
      {"-2.9E-39", -2.9e-39},
      {"2.8999999999E-39", 0},
      {"1E-310", 0},
      {"1E400", 0},
      {"-1E400", 0},
      {"1E-400", 0},
      {"1E99999999999999999999", 0},
      {"0E99999999999999999999", 0},
      {"-0", 0},
      {"1E", 0},
      {"+", 0},
      {"1.2.3", 0},
  };
  std::string content;
  for (const auto& c : kCases) content += std::string(c.text) + "\r\n";
  TextFile f = Open(content);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    double v = -1;
    EXPECT_EQ(ReadReal(f, &v), kIoOk);
    EXPECT_EQ(v, c.value);
    EXPECT_FALSE(std::signbit(v) && v == 0);  // -0 reads as 0
  }
  Close(f);
}

// The buffer is written out when a byte follows a full one, however the
// texts fall on its edge.
TEST_F(TextFileTest, FullBufferWaitsForTheNextByte) {
  TextFile f;
  Assign(f, "out.txt");
  ASSERT_EQ(Rewrite(f), kIoOk);
  EXPECT_EQ(Write(f, std::string(127, 'a')), kIoOk);
  EXPECT_EQ(WriteLineEnd(f), kIoOk);  // CR fills the buffer, LF sends it
  EXPECT_EQ(ReadFile("out.txt").size(), 128u);
  EXPECT_EQ(Write(f, std::string(127, 'b')), kIoOk);  // full again: kept
  EXPECT_EQ(ReadFile("out.txt").size(), 128u);
  EXPECT_EQ(Write(f, std::string(300, 'c')), kIoOk);
  EXPECT_EQ(ReadFile("out.txt").size(), 512u);
  EXPECT_EQ(Close(f), kIoOk);
  EXPECT_EQ(ReadFile("out.txt"),
            std::string(127, 'a') + "\r\n" + std::string(127, 'b') + std::string(300, 'c'));
}

// WriteLine stores and flushes as Write and WriteLineEnd would, wherever
// the buffer's end falls: the same file, written out at the same moments.
TEST_F(TextFileTest, WriteLineIsWriteThenLineEnd) {
  TextFile one;
  TextFile two;
  Assign(one, "one.txt");
  Assign(two, "two.txt");
  ASSERT_EQ(Rewrite(one), kIoOk);
  ASSERT_EQ(Rewrite(two), kIoOk);
  for (const std::size_t length : {0, 1, 17, 60, 125, 126, 127, 128, 129, 200, 17, 17, 3}) {
    SCOPED_TRACE(length);
    const std::string text(length, static_cast<char>('a' + length % 26));
    EXPECT_EQ(WriteLine(one, text), kIoOk);
    EXPECT_EQ(Write(two, text), kIoOk);
    EXPECT_EQ(WriteLineEnd(two), kIoOk);
    EXPECT_EQ(ReadFile("one.txt"), ReadFile("two.txt"));
  }
  EXPECT_EQ(Close(one), kIoOk);
  EXPECT_EQ(Close(two), kIoOk);
  EXPECT_EQ(ReadFile("one.txt"), ReadFile("two.txt"));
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

// ---- Failing system calls ------------------------------------------------------

// What the replaced read and write calls do: fail with EINTR a number of
// times, then transfer at most `max` bytes a call, or fail with `error`.
struct Faults {
  int interrupted = 0;
  std::size_t max = 0;  // 0: no limit
  int error = 0;
};
Faults g_read_faults;
Faults g_write_faults;

template <typename Buffer, typename Call>
ssize_t Faulty(Faults& faults, int fd, Buffer buffer, std::size_t n, Call call) {
  if (faults.interrupted > 0) {
    --faults.interrupted;
    errno = EINTR;
    return -1;
  }
  if (faults.error != 0) {
    errno = faults.error;
    return -1;
  }
  if (faults.max != 0 && n > faults.max) n = faults.max;
  return call(fd, buffer, n);
}

ssize_t FaultyRead(int fd, void* buffer, std::size_t n) {
  return Faulty(g_read_faults, fd, buffer, n, ::read);
}
ssize_t FaultyWrite(int fd, const void* data, std::size_t n) {
  return Faulty(g_write_faults, fd, data, n, ::write);
}

class FileFaultTest : public TextFileTest {
 protected:
  FileFaultTest() : calls_({Files().open, &FaultyRead, &FaultyWrite, Files().close}) {
    g_read_faults = {};
    g_write_faults = {};
  }

 private:
  ScopedFileCalls calls_;
};

TEST_F(FileFaultTest, InterruptedAndShortReadsLoseNothing) {
  const std::string content = "first line\r\n  -42 rest\r\n" + std::string(300, 'x') + "\r\n";
  for (const Faults faults : {Faults{3, 0, 0}, Faults{0, 1, 0}, Faults{0, 7, 0}}) {
    SCOPED_TRACE(std::to_string(faults.interrupted) + "/" + std::to_string(faults.max));
    g_read_faults = faults;
    TextFile f = Open(content);
    Text255 line;
    std::int32_t number = 0;
    EXPECT_EQ(ReadLine(f, &line), kIoOk);
    EXPECT_EQ(line.str(), "first line");
    EXPECT_EQ(ReadInteger(f, &number), kIoOk);
    EXPECT_EQ(number, -42);
    EXPECT_EQ(ReadLine(f, &line), kIoOk);
    EXPECT_EQ(line.size(), 255);
    EXPECT_TRUE(Eof(f));
    Close(f);
  }
}

// A read error is not the end of the file: every reader reports 100 until
// the file is opened again, and a program stops with run-time error 100.
TEST_F(FileFaultTest, ReadErrorGivesDiskReadError) {
  TextFile f = Open("12\r\nline\r\n");
  g_read_faults.error = EIO;
  Text255 line;
  std::int32_t number = 7;
  double real = 7;
  EXPECT_EQ(ReadInteger(f, &number), kDiskReadError);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(ReadReal(f, &real), kDiskReadError);
  EXPECT_EQ(ReadLine(f, &line), kDiskReadError);
  EXPECT_TRUE(Eof(f));
  g_read_faults.error = 0;
  EXPECT_EQ(ReadLine(f, &line), kDiskReadError);
  EXPECT_EQ(Reset(f), kIoOk);
  EXPECT_EQ(ReadInteger(f, &number), kIoOk);
  EXPECT_EQ(number, 12);
  Close(f);

  EXPECT_EQ(testing::StatusOf([] { RunError(kDiskReadError); }), 100);
  EXPECT_EQ(Row(1).substr(0, 21), "Runtime error 100 at ");
}

TEST_F(FileFaultTest, InterruptedAndShortWritesLoseNothing) {
  const std::string text(300, 'y');
  for (const Faults faults : {Faults{2, 0, 0}, Faults{0, 1, 0}, Faults{0, 50, 0}}) {
    g_write_faults = faults;
    TextFile f;
    Assign(f, "out.txt");
    ASSERT_EQ(Rewrite(f), kIoOk);
    EXPECT_EQ(Write(f, text), kIoOk);
    EXPECT_EQ(WriteLineEnd(f), kIoOk);
    EXPECT_EQ(Close(f), kIoOk);
    EXPECT_EQ(ReadFile("out.txt"), text + "\r\n");
  }
}

// A full disk (or any failing write) gives 101 when the buffer goes out, at
// the latest when the file is closed; a program stops with run-time error 101.
TEST_F(FileFaultTest, FailedWriteGivesDiskWriteError) {
  for (const int error : {ENOSPC, EIO}) {
    g_write_faults = {};
    TextFile f;
    Assign(f, "out.txt");
    ASSERT_EQ(Rewrite(f), kIoOk);
    EXPECT_EQ(Write(f, "short"), kIoOk);  // buffered
    g_write_faults.error = error;
    EXPECT_EQ(Close(f), kDiskWriteError);
    ASSERT_EQ(Rewrite(f), kIoOk);
    EXPECT_EQ(Write(f, std::string(200, 'z')), kDiskWriteError);  // the buffer fills
    Close(f);
  }
  EXPECT_EQ(testing::StatusOf([] { RunError(kDiskWriteError); }), 101);
}

}  // namespace
}  // namespace vorna::dos
