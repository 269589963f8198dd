// The video writer: cells, attributes, escapes, wrapping and the tones, in
// process; and the vidtest program on a cleared machine with a piped Enter.
#include "vidtest/video_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "eval/eval.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace vorna::vidtest {
namespace {

class VideoWriterTest : public testing::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    tone_log_ = dir() + "/tones.log";
    setenv("VORNA_TONE_LOG", tone_log_.c_str(), 1);
    console::ClrScr();
    console::TextColor(8);
  }
  void TearDown() override {
    unsetenv("VORNA_TONE_LOG");
    MachineTest::TearDown();
  }
  std::uint8_t ByteAt(int offset) const {
    return pc::PeekByte(pc::FarPtr{pc::kTextSegment, static_cast<std::uint16_t>(offset)});
  }
  std::string tone_log_;
};

TEST_F(VideoWriterTest, SampleTextOnAClearedScreen) {
  pc::TextMemory()[2 * 4] = '#';  // column 5 keeps its character (the tab's first cell)
  WriteEscaped(Text255(kSampleText));
  EvaluateAndShow(Text255("1+1+1+1"));
  EXPECT_EQ(Row(1), "Orvo#       Ta Kemla\\ 4");
  for (int c = 1; c <= 23; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(AttrAt(c, 1), 0x08);
  }
  EXPECT_EQ(AttrAt(24, 1), 0x07);
  EXPECT_EQ(console::WhereX(), 24);
  EXPECT_EQ(console::WhereY(), 1);
  EXPECT_EQ(ReadFile("tones.log"), "776 335\n557 123\n");
}

TEST_F(VideoWriterTest, TextReachingColumn80GoesOnInTheNextRow) {
  console::GotoXY(78, 3);
  WriteEscaped(Text255("abcd"));
  EXPECT_EQ(CharAt(80, 3), 'c');
  EXPECT_EQ(CharAt(1, 4), 'd');
  EXPECT_EQ(AttrAt(1, 4), 0x08);
  EXPECT_EQ(console::WhereX(), 2);
  EXPECT_EQ(console::WhereY(), 4);
}

TEST_F(VideoWriterTest, BeyondTheLastCellWritingGoesOnPastTheScreen) {
  console::GotoXY(79, 25);
  WriteEscaped(Text255("abcd"));
  EXPECT_EQ(CharAt(80, 25), 'b');
  EXPECT_EQ(ByteAt(4000), 'c');
  EXPECT_EQ(ByteAt(4001), 0x08);
  EXPECT_EQ(ByteAt(4002), 'd');
  EXPECT_EQ(console::WhereX(), 80);
  EXPECT_EQ(console::WhereY(), 25);
  EXPECT_EQ(Row(1), "");  // nothing scrolled
}

TEST_F(VideoWriterTest, EscapesAndTheirCells) {
  struct Case {
    const char* text;
    const char* row;  // row 1 afterwards
    int cursor_column;
  };
  const Case cases[] = {
      {"a\\\\b", "a\\b", 4},
      {"a\\qb", "a b", 4},        // unknown escape: one cell, nothing stored
      {"ab\\", "ab\\", 4},        // a closing backslash is written as itself
      {"\\tX", "        X", 10},  // first tab cell keeps its blank
      {"", "", 1},
  };
  for (const Case& r : cases) {
    SCOPED_TRACE(r.text);
    console::ClrScr();
    WriteEscaped(Text255(r.text));
    EXPECT_EQ(Row(1), r.row);
    EXPECT_EQ(console::WhereX(), r.cursor_column);
  }
}

TEST_F(VideoWriterTest, NulEndsTheText) {
  WriteEscaped(Text255(std::string_view("a\0b", 3)));
  EXPECT_EQ(Row(1), "a");
  EXPECT_EQ(console::WhereX(), 2);
  WriteEscaped(Text255(std::string_view("\0b", 2)));  // in the first place it is written
  EXPECT_EQ(CharAt(2, 1), 0);
  EXPECT_EQ(CharAt(3, 1), 'b');
}

TEST_F(VideoWriterTest, NewlineEscapeMovesWritingOneRowDown) {
  WriteEscaped(Text255("a\\nb"));
  EXPECT_EQ(CharAt(1, 1), 'a');
  EXPECT_EQ(AttrAt(2, 2), 0x08);  // the escape's cell, one row down
  EXPECT_EQ(CharAt(3, 2), 'b');
  EXPECT_EQ(console::WhereX(), 4);  // the cursor moved one column per item
  EXPECT_EQ(console::WhereY(), 1);
}

TEST_F(VideoWriterTest, NewlinePastTheScreenBlanksTheBottomRow) {
  console::GotoXY(1, 25);
  WriteEscaped(Text255("a\\nb"));
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(AttrAt(1, 25), 0x08);
  EXPECT_EQ(AttrAt(80, 25), 0x08);
  EXPECT_EQ(ByteAt(4004), 'b');
}

TEST_F(VideoWriterTest, TabInTheWorkingCopyIsCutAt255) {
  std::string text(250, 'x');
  text += "\\t";
  console::GotoXY(1, 1);
  WriteEscaped(Text255(text));
  // 250 + 8 spaces cut at 255: five spaces after the x's; the tab's first cell keeps its blank.
  EXPECT_EQ(Row(4), std::string(10, 'x'));
  EXPECT_EQ(console::WhereX(), 16);
  EXPECT_EQ(console::WhereY(), 4);
}

TEST_F(VideoWriterTest, WholeNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{4, "4"},
                        {-3, "-3"},
                        {2.5, "3"},
                        {-2.5, "-3"},
                        {-0.4, "0"},
                        {9.5, "10"},
                        {-9.5, "-10"},
                        {0, "0"},
                        {1e20, "100000000000000000000"},
                        {123456789.49, "123456789"}};
  for (const Case& r : cases) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(WholeNumberText(eval::MakeReal48(r.value).value).str(), r.text);
  }
  EvaluateAndShow(Text255("2-5"));
  EXPECT_EQ(Row(1), "-3");
}

class VidtestProgramTest : public testing::MachineTest {};

TEST_F(VidtestProgramTest, WritesTheSampleBeepsAndWaitsForEnter) {
  const std::string tones = dir() + "/tones.log";
  setenv("VORNA_TONE_LOG", tones.c_str(), 1);
  // A screen with something on it: vidtest clears it in its attribute.
  for (int i = 0; i < pc::kTextBytes; i += 2) pc::TextMemory()[i] = '*';
  testing::Child child = testing::Spawn("vidtest", {});
  unsetenv("VORNA_TONE_LOG");
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(testing::WaitUntil([&] { return CharAt(23, 1) == '4'; }, 20000)) << Row(1);
  EXPECT_EQ(Row(1), "Orvo        Ta Kemla\\ 4");
  for (int c = 1; c <= 23; ++c) EXPECT_EQ(AttrAt(c, 1), 0x08);
  EXPECT_EQ(AttrAt(24, 1), 0x07);
  EXPECT_EQ(Row(2), "");
  // The BIOS cursor (0-based column, row): column 24 of row 1.
  EXPECT_EQ(pc::PeekByte(pc::kCursorPage0), 23);
  EXPECT_EQ(pc::PeekByte(pc::kCursorRow), 0);
  ASSERT_EQ(write(child.keys_fd, "\r", 1), 1);
  EXPECT_EQ(testing::Finish(child), 0);
  EXPECT_EQ(ReadFile("tones.log"), "776 335\n557 123\n");
}

TEST_F(VidtestProgramTest, PipedEnterThenScreenRawShowsTheCells) {
  // A cleared machine in its own image; vidtest runs with Enter piped in,
  // then another process reads the screen.
  const std::string image = "VORNA_MACHINE=" + dir() + "/cleared.img";
  const std::string tones = "VORNA_TONE_LOG=" + dir() + "/piped-tones.log";
  const auto run = testing::RunBuiltProgram("vidtest", {}, "\r", dir(), {image, tones});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto raw = testing::RunBuiltProgram("vorna", {"screen", "--raw"}, "", dir(), {image});
  ASSERT_EQ(raw.status, 0) << raw.err;
  ASSERT_EQ(raw.out.size(), 4000u);
  std::string row1;
  for (int c = 0; c < 24; ++c) row1 += raw.out[static_cast<std::size_t>(c * 2)];
  // Orvo; column 5 unchanged but for its attribute; spaces in 6-12; Ta Kemla;
  // a backslash in 21; column 22 unchanged; the result 4 in 23.
  EXPECT_EQ(row1, "Orvo        Ta Kemla\\ 4 ");
  for (int c = 0; c < 23; ++c) {
    SCOPED_TRACE(c + 1);
    EXPECT_EQ(static_cast<std::uint8_t>(raw.out[static_cast<std::size_t>(c * 2 + 1)]), 0x08);
  }
  EXPECT_EQ(static_cast<std::uint8_t>(raw.out[23 * 2 + 1]), 0x07);
  EXPECT_EQ(ReadFile("piped-tones.log"), "776 335\n557 123\n");
  const auto machine = testing::RunBuiltProgram("vorna", {"machine"}, "", dir(), {image});
  EXPECT_NE(machine.out.find("cursor      column 24, row 1"), std::string::npos) << machine.out;
}

TEST_F(VidtestProgramTest, AfterAGraphicsProgramWritesVisibleText) {
  WriteFile("graphics.bas", "SCREEN VGAHI\n");
  const auto graphics = testing::RunBuiltProgram("vorna", {"run", "graphics.bas"}, "", dir());
  ASSERT_EQ(graphics.status, 0) << graphics.err;
  ASSERT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeGraphics);
  const auto run = testing::RunBuiltProgram("vidtest", {}, "\r", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  // vidtest's text is on the screen that is shown: text mode, and the
  // screen's cells (not the frame buffer) come back from the other process.
  EXPECT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeText);
  const auto raw = testing::RunBuiltProgram("vorna", {"screen", "--raw"}, "", dir());
  ASSERT_EQ(raw.status, 0) << raw.err;
  ASSERT_EQ(raw.out.size(), 4000u);
  std::string row1;
  for (int c = 0; c < 23; ++c) row1 += raw.out[static_cast<std::size_t>(c * 2)];
  EXPECT_EQ(row1, "Orvo        Ta Kemla\\ 4");
}

}  // namespace
}  // namespace vorna::vidtest
