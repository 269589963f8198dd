// PNG pictures of the screen, decoded again with libpng: the graphics frame
// through its palette, the text screen drawn with the console font, and a
// golden picture of glyphs drawn through the video BIOS in graphics mode.
#include "platform/graphics/png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/pc/machine.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/png_reader.h"

namespace vorna::graphics {
namespace {

using testing::GraphicsTest;
using testing::ReadPng;
using testing::RgbPicture;

TEST_F(GraphicsTest, GraphicsScreenPngShowsTheFrameThroughThePalette) {
  StartGraphics();
  std::mt19937 random(3);
  for (int i = 0; i < 200; ++i) {
    SetColor(static_cast<int>(random() % 16));
    Line(static_cast<int>(random() % 640), static_cast<int>(random() % 480),
         static_cast<int>(random() % 640), static_cast<int>(random() % 480));
  }
  SetColor(15);
  Circle(320, 240, 200);
  SetBkColor(1);  // recolours everything in entry 0
  std::string error;
  ASSERT_TRUE(WriteScreenPng(dir() + "/screen.png", &error)) << error;
  RgbPicture picture;
  ASSERT_TRUE(ReadPng(dir() + "/screen.png", &picture, &error)) << error;
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  const pc::Image& img = pc::image();
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const Rgb want = kVgaColours[img.palette[img.frame[y * 640 + x]]];
      ASSERT_TRUE(picture.At(x, y) == want) << x << "," << y;
    }
  }
  EXPECT_TRUE(picture.At(639, 0) == kVgaColours[1] || img.frame[639] != 0);
}

TEST_F(GraphicsTest, TextScreenPngDrawsCellsInTheirColoursWithoutBlink) {
  std::uint8_t* text = pc::TextMemory();
  const auto put = [text](int column, int row, std::uint8_t c, std::uint8_t attr) {
    text[((row - 1) * 80 + column - 1) * 2] = c;
    text[((row - 1) * 80 + column - 1) * 2 + 1] = attr;
  };
  put(1, 1, 0xDB, 0x1E);    // full block, yellow on blue: all yellow
  put(2, 1, ' ', 0x9F);     // blank, blinking, background 1: all blue
  put(80, 25, 0xC4, 0x4A);  // box line, light green on red
  std::string error;
  ASSERT_TRUE(WriteScreenPng(dir() + "/text.png", &error)) << error;
  RgbPicture picture;
  ASSERT_TRUE(ReadPng(dir() + "/text.png", &picture, &error)) << error;
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_TRUE(picture.At(x, y) == kVgaColours[14]) << x << "," << y;
      ASSERT_TRUE(picture.At(8 + x, y) == kVgaColours[1]) << x << "," << y;
      const Rgb box = picture.At(632 + x, 384 + y);
      ASSERT_TRUE(box == (y == 7 ? kVgaColours[10] : kVgaColours[4])) << x << "," << y;
    }
  }
  // Power-on blanks in attribute 07h: black.
  EXPECT_TRUE(picture.At(320, 200) == kVgaColours[0]);
}

TEST_F(GraphicsTest, UnwritablePngPathIsReported) {
  std::string error;
  EXPECT_FALSE(WriteScreenPng(dir() + "/no/such/dir/x.png", &error));
  EXPECT_NE(error.find("/no/such/dir/x.png"), std::string::npos) << error;
}

// Glyphs drawn through the video BIOS, compared with a committed picture.
// Set VORNA_UPDATE_GOLDEN=1 to write the picture afresh after a deliberate
// change, and look at it before committing.
TEST_F(GraphicsTest, TextCellGlyphsMatchTheGoldenPicture) {
  StartGraphics();
  SetColor(8);
  Line(0, 0, 127, 15);  // erased under the cells, kept beside them
  const std::string word = "Vorna 1.0";
  for (std::size_t i = 0; i < word.size(); ++i) {
    DrawTextCell(static_cast<int>(i) + 1, 1, static_cast<std::uint8_t>(word[i]),
                 static_cast<std::uint8_t>(9 + i % 7));
  }
  const std::uint8_t symbols[] = {0x01, 0x03, 0xB0, 0xB1, 0xB2, 0xC4, 0xC5, 0xDB,
                                  0xE1, 0xE3, 0xFB, 0x7F, 0x80, 0xAE, 0xF8, 0x0E};
  for (int i = 0; i < 16; ++i)
    DrawTextCell(i + 1, 2, symbols[i], static_cast<std::uint8_t>(15 - i % 8));

  constexpr int kW = 128;
  constexpr int kH = 32;
  std::vector<std::uint8_t> crop(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) crop[y * kW + x] = Pixel(x, y);
  }
  const std::string golden =
      std::string(VORNA_SOURCE_DIR) + "/tests/graphics/golden/text_cells.png";
  std::string error;
  if (std::getenv("VORNA_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(WriteIndexedPng(golden, crop.data(), kW, kH, kVgaColours, &error)) << error;
  }
  RgbPicture picture;
  ASSERT_TRUE(ReadPng(golden, &picture, &error)) << error;
  ASSERT_EQ(picture.width, kW);
  ASSERT_EQ(picture.height, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      ASSERT_TRUE(picture.At(x, y) == kVgaColours[crop[y * kW + x]]) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace vorna::graphics
