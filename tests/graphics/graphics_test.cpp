// The graphics library over the machine: starting and leaving mode 12h, the
// drawing calls on the frame buffer, colours, failure handling, and the
// video BIOS text of graphics mode with the console font.
#include "platform/graphics/graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/font.h"
#include "platform/graphics/text_cells.h"
#include "platform/pc/machine.h"
#include "tests/graphics/graphics_fixture.h"

namespace vorna::graphics {
namespace {

using testing::GraphicsTest;
using testing::StatusOf;

TEST_F(GraphicsTest, InitGraphEntersMode12hWithDefaultPaletteAndClearScreen) {
  std::memset(pc::image().frame, 9, sizeof pc::image().frame);
  pc::image().palette[3] = 12;
  InitGraph(kVga, kVgaHigh, "");
  EXPECT_EQ(GraphResult(), kGrOk);
  EXPECT_TRUE(GraphicsActive());
  EXPECT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeGraphics);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::image().palette[i], i) << "entry " << i;
  EXPECT_EQ(DrawnPixels(), 0);
  EXPECT_EQ(GetColor(), 15);
}

TEST_F(GraphicsTest, YellowHorizontalLineOf91Pixels) {
  StartGraphics();
  SetColor(14);
  Line(10, 10, 100, 10);
  for (int x = 10; x <= 100; ++x) ASSERT_EQ(Pixel(x, 10), 14) << "x " << x;
  EXPECT_EQ(DrawnPixels(), 91);
  EXPECT_EQ(pc::image().palette[14], 14);  // yellow
}

TEST_F(GraphicsTest, PointSetsExactlyOnePixelOnScreenAndNoneOffIt) {
  struct Case {
    int x, y;
    bool on_screen;
  };
  const Case cases[] = {{5, 5, true},       {0, 0, true},         {639, 479, true}, {639, 0, true},
                        {-1, 5, false},     {640, 5, false},      {5, 480, false},  {5, -1, false},
                        {-32768, 0, false}, {32767, 32767, false}};
  StartGraphics();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    ClearDevice();
    SetColor(12);
    Line(c.x, c.y, c.x, c.y);
    EXPECT_EQ(DrawnPixels(), c.on_screen ? 1 : 0);
    if (c.on_screen) {
      EXPECT_EQ(Pixel(c.x, c.y), 12);
    }
  }
}

TEST_F(GraphicsTest, BackgroundColourRecoloursEntryZero) {
  StartGraphics();
  SetColor(14);
  Line(0, 0, 639, 479);
  SetBkColor(1);
  ClearDevice();
  EXPECT_EQ(DrawnPixels(), 0);
  EXPECT_EQ(pc::image().palette[0], 1);  // blue
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
  // Values outside 0-15 leave the background as it is.
  for (int colour : {16, 255, -1, 32767}) {
    SCOPED_TRACE(colour);
    SetBkColor(colour);
    EXPECT_EQ(pc::image().palette[0], 1);
    EXPECT_EQ(GetBkColor(), 1);
  }
}

TEST_F(GraphicsTest, DrawingColourUsesTheLowFourBits) {
  StartGraphics();
  const int cases[][2] = {{14, 14}, {14 + 128, 14}, {16, 0}, {-1, 15}, {255, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    SetColor(c[0]);
    Line(3, 3, 3, 3);
    EXPECT_EQ(Pixel(3, 3), c[1]);
  }
}

TEST_F(GraphicsTest, RectangleOutlineIncludesBothCorners) {
  StartGraphics();
  const int corners[][4] = {{10, 20, 30, 40}, {30, 40, 10, 20}, {30, 20, 10, 40}};
  for (const auto& c : corners) {
    SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]));
    ClearDevice();
    SetColor(2);
    Rectangle(c[0], c[1], c[2], c[3]);
    EXPECT_EQ(DrawnPixels(), 2 * 21 + 2 * 19);
    for (int x = 10; x <= 30; ++x) EXPECT_TRUE(Pixel(x, 20) == 2 && Pixel(x, 40) == 2) << x;
    for (int y = 20; y <= 40; ++y) EXPECT_TRUE(Pixel(10, y) == 2 && Pixel(30, y) == 2) << y;
  }
}

TEST_F(GraphicsTest, ClippingNeverWrapsAround) {
  StartGraphics();
  SetColor(4);
  Line(630, 0, 650, 0);  // would reach row 1 if it wrapped
  EXPECT_EQ(DrawnPixels(), 10);
  EXPECT_EQ(Pixel(0, 1), 0);

  ClearDevice();
  Line(-100, 5, 700, 5);
  EXPECT_EQ(DrawnPixels(), 640);

  ClearDevice();
  Line(-32768, -32768, 32767, 32767);  // the diagonal through the screen
  EXPECT_EQ(DrawnPixels(), 480);
  for (int i = 0; i < 480; ++i) ASSERT_EQ(Pixel(i, i), 4) << i;

  ClearDevice();
  Circle(0, 0, 10);  // only the quarter on screen
  EXPECT_GT(DrawnPixels(), 0);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (Pixel(x, y) != 0) {
        ASSERT_TRUE(x <= 10 && y <= 10) << x << "," << y;
      }
    }
  }
}

TEST_F(GraphicsTest, CircleRadiusIsAnUnsignedWord) {
  StartGraphics();
  SetColor(5);
  Circle(320, 240, 0);
  EXPECT_EQ(DrawnPixels(), 1);
  EXPECT_EQ(Pixel(320, 240), 5);
  ClearDevice();
  Circle(320, 240, -1);  // radius 65535: entirely off the screen
  EXPECT_EQ(DrawnPixels(), 0);
  Circle(320, 240, -32768);  // radius 32768
  EXPECT_EQ(DrawnPixels(), 0);
  Circle(-32768, 240, -32500);  // radius 33036: its rim crosses the screen at x = 268
  EXPECT_GT(DrawnPixels(), 0);
  EXPECT_EQ(Pixel(268, 240), 5);
}

TEST_F(GraphicsTest, TextModeThenGraphicsAgainGivesAClearedScreen) {
  StartGraphics(0, 14);
  Line(0, 0, 639, 479);
  Circle(320, 240, 100);
  console::TextMode();
  EXPECT_FALSE(GraphicsActive());
  EXPECT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeText);
  StartGraphics();
  EXPECT_EQ(GraphResult(), kGrOk);
  EXPECT_TRUE(GraphicsActive());
  EXPECT_EQ(DrawnPixels(), 0);
}

TEST_F(GraphicsTest, AThousandSwitchesBetweenTextAndGraphicsWork) {
  for (int i = 0; i < 1000; ++i) {
    StartGraphics(i % 16, 15);
    ASSERT_EQ(GraphResult(), kGrOk) << "start " << i;
    Line(0, i % 480, 639, i % 480);
    ASSERT_EQ(DrawnPixels(), 640) << "start " << i;
    console::TextMode();
    ASSERT_FALSE(GraphicsActive());
  }
}

TEST_F(GraphicsTest, InitGraphFailures) {
  struct Case {
    const char* name;
    bool registered;
    int driver, mode, result;
  };
  const Case cases[] = {
      {"no registered driver", false, kVga, kVgaHigh, kGrFileNotFound},
      {"unknown driver", true, 3, 1, kGrInvalidDriver},
      {"unsupported mode", true, kVga, 5, kGrInvalidMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State() = GraphState{};
    if (c.registered) RegisterBgiDriver();
    InitGraph(c.driver, c.mode, "");
    EXPECT_EQ(GraphResult(), c.result);
    EXPECT_EQ(GraphResult(), kGrOk);  // reading resets it
    EXPECT_FALSE(GraphicsActive());
    EXPECT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeText);
  }
  State() = GraphState{};
  RegisterBgiDriver();
  InitGraph(kDetect, 0, "");
  EXPECT_EQ(GraphResult(), kGrOk);
  EXPECT_TRUE(GraphicsActive());
}

TEST_F(GraphicsTest, DrawingWithoutGraphicsEndsTheProgramWithTheLibraryMessage) {
  struct Case {
    const char* name;
    bool started_before;
    void (*call)();
  };
  const Case cases[] = {
      {"ClearDevice", false, [] { ClearDevice(); }},      {"Line", false, [] { Line(1, 1, 2, 2); }},
      {"Rectangle", true, [] { Rectangle(1, 1, 2, 2); }}, {"Circle", true, [] { Circle(1, 1, 2); }},
      {"ClearDevice", true, [] { ClearDevice(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.started_before ? " after a start" : " never started"));
    State() = GraphState{};
    RegisterBgiDriver();
    if (c.started_before) {
      StartGraphics();
      console::TextMode();
    }
    console::ClrScr();
    EXPECT_EQ(StatusOf(c.call), 1);
    EXPECT_EQ(Row(1), c.started_before ? kNotInGraphicsModeMessage : kNotInitialisedMessage);
  }
}

TEST_F(GraphicsTest, StartWithoutRegisteredDriverFailsAtClearDevice) {
  State() = GraphState{};
  int status = StatusOf([] { StartGraphics(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Row(1), kNotInitialisedMessage);
}

// ---- Text through the video BIOS -------------------------------------------

TEST(ConsoleFont, GlyphsAreInCodePage437Order) {
  std::string error;
  const Font* font = ConsoleFont(&error);
  ASSERT_NE(font, nullptr) << error;
  // C4h: a horizontal box line across the whole cell, one row thick.
  int line_rows = 0;
  for (std::uint8_t bits : font->rows[0xC4]) line_rows += bits == 0xFF ? 1 : (bits == 0 ? 0 : 100);
  EXPECT_EQ(line_rows, 1);
  // B1h: the medium shade, alternate pixels set.
  for (int r = 0; r < kGlyphHeight; ++r) {
    const std::uint8_t bits = font->rows[0xB1][r];
    EXPECT_TRUE(bits == 0x55 || bits == 0xAA) << r;
    if (r > 0) {
      EXPECT_NE(bits, font->rows[0xB1][r - 1]) << r;
    }
  }
  // DBh: full block; 20h: blank; B3h: a vertical line.
  for (int r = 0; r < kGlyphHeight; ++r) {
    EXPECT_EQ(font->rows[0xDB][r], 0xFF) << r;
    EXPECT_EQ(font->rows[0x20][r], 0) << r;
    EXPECT_EQ(font->rows[0xB3][r], font->rows[0xB3][0]) << r;
  }
  EXPECT_NE(font->rows[0xB3][0], 0);
}

TEST(ConsoleFont, MissingOrBadFontNamesTheFileAndThePackage) {
  Font font;
  std::string error;
  EXPECT_FALSE(ReadPsfFont("/nonexistent/default8x16.psf.gz", &font, &error));
  EXPECT_NE(error.find("/nonexistent/default8x16.psf.gz"), std::string::npos) << error;
  EXPECT_NE(error.find("console-data"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(ReadPsfFont("/etc/hostname", &font, &error));
  EXPECT_NE(error.find("console-data"), std::string::npos) << error;
}

TEST_F(GraphicsTest, TextCellDrawsTheGlyphAndClearsItsBackground) {
  StartGraphics();
  std::string error;
  const Font* font = ConsoleFont(&error);
  ASSERT_NE(font, nullptr) << error;
  const struct {
    int column, row, x, y;
  } cells[] = {{1, 1, 0, 0}, {2, 3, 8, 32}, {80, 25, 632, 384}, {80, 30, 632, 464}};
  for (const auto& c : cells) {
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
    SetColor(3);
    for (int y = c.y; y < c.y + 16; ++y) Line(c.x, y, c.x + 7, y);  // a filled cell
    DrawTextCell(c.column, c.row, 'A', 14);
    for (int r = 0; r < 16; ++r) {
      for (int b = 0; b < 8; ++b) {
        const bool on = (font->rows[0x41][r] & (0x80 >> b)) != 0;
        ASSERT_EQ(Pixel(c.x + b, c.y + r), on ? 14 : 0) << "glyph row " << r << " bit " << b;
      }
    }
  }
}

// Text cells are read back as the characters drawn, in their colour; cells
// that a picture drew over, filled areas and lines are not text.
TEST_F(GraphicsTest, TextCellsReadBackFromThePicture) {
  StartGraphics();
  std::string error;
  const Font* font = ConsoleFont(&error);
  ASSERT_NE(font, nullptr) << error;
  const auto cell = [](const std::uint8_t(&cells)[kTextCellBytes], int column, int row) {
    const std::uint8_t* c = cells + ((row - 1) * kTextCellColumns + column - 1) * 2;
    return std::string{static_cast<char>(c[0]), static_cast<char>(c[1])};
  };
  const char* text = "Hi, [1] _x\x82";  // \x82: e acute
  for (int i = 0; text[i] != '\0'; ++i) {
    DrawTextCell(3 + i, 2, static_cast<std::uint8_t>(text[i]), 14);
  }
  DrawTextCell(1, 30, 'Z', 9);
  DrawTextCell(1, 5, 'Q', 2);
  SetColor(4);
  Line(0, 68, 7, 68);                                // across the Q: two colours in the cell
  for (int y = 96; y < 112; ++y) Line(0, y, 15, y);  // a filled area two cells wide
  Line(16, 128, 639, 128);                           // a line along a row of cells
  std::uint8_t cells[kTextCellBytes];
  ReadTextCells(*font, pc::image().frame, cells);
  for (int i = 0; text[i] != '\0'; ++i) {
    SCOPED_TRACE(i);
    const std::string want = text[i] == ' ' ? std::string(2, '\0') : std::string{text[i], '\x0e'};
    EXPECT_EQ(cell(cells, 3 + i, 2), want);
  }
  EXPECT_EQ(cell(cells, 1, 30), (std::string{'Z', '\x09'}));
  int found = 0;
  for (int i = 0; i < kTextCellBytes; i += 2) found += cells[i] != 0 ? 1 : 0;
  EXPECT_EQ(found, 10);  // the nine non-blank characters and Z
}

TEST_F(GraphicsTest, TextCellWithBit7IsExclusiveOr) {
  StartGraphics();
  SetColor(6);
  Line(0, 7, 7, 7);  // the row of the box line in C4h
  Line(0, 0, 7, 0);
  DrawTextCell(1, 1, 0xC4, 0x80 | 3);
  for (int b = 0; b < 8; ++b) {
    EXPECT_EQ(Pixel(b, 7), 6 ^ 3) << b;
    EXPECT_EQ(Pixel(b, 0), 6) << b;  // not part of the glyph: left alone
  }
}

TEST_F(GraphicsTest, TextCellsOutsideTheScreenAreIgnored) {
  StartGraphics();
  for (const auto& c : {std::pair{0, 1}, std::pair{81, 1}, std::pair{1, 0}, std::pair{1, 31}}) {
    DrawTextCell(c.first, c.second, 0xDB, 15);
  }
  EXPECT_EQ(DrawnPixels(), 0);
}

TEST_F(GraphicsTest, ScrollMovesTheConsoleRowsUpAndBlanksTheLast) {
  StartGraphics();
  DrawTextCell(1, 2, 0xDB, 9);   // moves to row 1
  DrawTextCell(1, 1, 0xDB, 10);  // scrolled away
  DrawTextCell(1, 25, 0xDB, 11);
  DrawTextCell(1, 27, 0xDB, 12);  // below the console's rows: untouched
  ScrollTextRows();
  EXPECT_EQ(Pixel(0, 0), 9);
  EXPECT_EQ(Pixel(7, 15), 9);
  EXPECT_EQ(Pixel(0, 16), 0);
  EXPECT_EQ(Pixel(0, 23 * 16), 11);  // row 24 now
  for (int y = 24 * 16; y < 25 * 16; ++y) EXPECT_EQ(Pixel(0, y), 0) << y;
  EXPECT_EQ(Pixel(0, 26 * 16), 12);
  EXPECT_EQ(DrawnPixels(), 3 * 128);
}

TEST_F(GraphicsTest, ConsoleOutputInGraphicsModeDrawsGlyphs) {
  StartGraphics();
  console::SetDirectVideo(false);
  console::TextColor(10);
  console::GotoXY(3, 2);
  console::Write("\xDB");
  for (int y = 16; y < 32; ++y) {
    for (int x = 16; x < 24; ++x) ASSERT_EQ(Pixel(x, y), 10) << x << "," << y;
  }
  EXPECT_EQ(DrawnPixels(), 128);
}

}  // namespace
}  // namespace vorna::graphics
