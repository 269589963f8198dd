// Terminal pictures of the graphics screen: colour codes, the half-block
// picture's size, colours and thin lines, and a sixel picture decoded back
// to the pixels it came from.
#include "platform/host/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vorna::host {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Screen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);
  std::uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  void Set(int x, int y, std::uint8_t v) { pixels[static_cast<std::size_t>(y) * kWidth + x] = v; }
};

TEST(SgrColour, SelectsTheVgaColourAtEachDepth) {
  struct Case {
    int colour;
    bool background;
    ColourDepth depth;
    const char* sgr;
  };
  const Case cases[] = {
      {1, false, ColourDepth::kTrueColour, "38;2;0;0;170"},
      {6, true, ColourDepth::kTrueColour, "48;2;170;85;0"},
      {14, false, ColourDepth::kTrueColour, "38;2;255;255;85"},
      {1, false, ColourDepth::k16, "34"},
      {4, false, ColourDepth::k16, "31"},
      {6, true, ColourDepth::k16, "43"},
      {14, true, ColourDepth::k16, "103"},
      {9, false, ColourDepth::k16, "94"},
      {0, true, ColourDepth::k256, "48;5;16"},
      {15, false, ColourDepth::k256, "38;5;231"},
      {1, false, ColourDepth::k256, "38;5;19"},
      {8, false, ColourDepth::k256, "38;5;240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgr);
    EXPECT_EQ(SgrColour(c.colour, c.background, c.depth), c.sgr);
  }
}

// A half-block picture read back: per cell the upper and lower colour.
struct Cell {
  Rgb upper;
  Rgb lower;
};
struct Picture {
  int columns = 0;
  std::map<int, std::vector<Cell>> rows;  // by 1-based terminal row
};

// Reads the true-colour output of RenderHalfBlocks.
Picture Parse(const std::string& s) {
  Picture p;
  Rgb fg;
  Rgb bg;
  int row = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, "\x1b[") == 0) {
      const std::size_t end = s.find_first_of("Hm", i);
      const std::string params = s.substr(i + 2, end - i - 2);
      if (s[end] == 'H') {
        row = std::atoi(params.c_str());
      } else if (params != "0") {
        int v[10] = {};
        std::sscanf(params.c_str(), "%d;%d;%d;%d;%d;%d;%d;%d;%d;%d", &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
        fg = Rgb{static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3]),
                 static_cast<std::uint8_t>(v[4])};
        bg = Rgb{static_cast<std::uint8_t>(v[7]), static_cast<std::uint8_t>(v[8]),
                 static_cast<std::uint8_t>(v[9])};
      }
      i = end + 1;
    } else if (s.compare(i, 3, "\xe2\x96\x80") == 0) {
      p.rows[row].push_back(Cell{fg, bg});
      i += 3;
    } else {
      ADD_FAILURE() << "unexpected byte at " << i;
      return p;
    }
  }
  if (!p.rows.empty()) p.columns = static_cast<int>(p.rows.begin()->second.size());
  return p;
}

TEST(HalfBlocks, PictureKeepsFourToThreeAndFitsTheTerminal) {
  Screen screen;
  struct Case {
    int columns, rows, want_columns, want_rows;
  };
  const Case cases[] = {{80, 24, 64, 24},      {80, 50, 80, 30}, {200, 60, 160, 60},
                        {1000, 400, 640, 240}, {8, 3, 8, 3},     {2, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const Picture p =
        Parse(RenderHalfBlocks(screen.pixels.data(), screen.palette, c.columns, c.rows));
    EXPECT_EQ(static_cast<int>(p.rows.size()), c.want_rows);
    EXPECT_EQ(p.columns, c.want_columns);
    for (const auto& [row, cells] : p.rows) {
      EXPECT_GE(row, 1);
      EXPECT_LE(row, c.want_rows);
      EXPECT_EQ(static_cast<int>(cells.size()), c.want_columns) << "row " << row;
    }
  }
}

TEST(HalfBlocks, PaletteIsAppliedAndThinLinesStayVisible) {
  Screen screen;
  screen.palette[0] = 1;  // a blue background, as SetBkColor(1) leaves it
  for (int x = 0; x < kWidth; ++x) screen.Set(x, 241, 14);  // one pixel row, yellow
  for (int y = 0; y < kHeight; ++y) screen.Set(5, y, 12);   // one pixel column, light red
  const Picture p = Parse(RenderHalfBlocks(screen.pixels.data(), screen.palette, 80, 24));
  ASSERT_EQ(p.rows.size(), 24u);
  const Rgb blue = kVgaColours[1];
  const Rgb yellow = kVgaColours[14];
  const Rgb light_red = kVgaColours[12];
  // Picture row 24 of 48 (screen rows 240-249) holds the yellow row.
  for (int row = 1; row <= 24; ++row) {
    const auto& cells = p.rows.at(row);
    EXPECT_TRUE(cells[0].upper == light_red && cells[0].lower == light_red) << row;
    for (std::size_t col = 1; col < cells.size(); ++col) {
      const Rgb want_upper = row == 13 ? yellow : blue;
      ASSERT_TRUE(cells[col].upper == want_upper && cells[col].lower == blue)
          << "row " << row << " column " << col;
    }
  }
}

// Decodes a sixel picture into colour-register indices.
// Colour registers come back as RGB percentages.
std::vector<std::uint8_t> DecodeSixel(const std::string& s, std::map<int, Rgb>* registers) {
  std::vector<std::uint8_t> out(kWidth * kHeight, 255);
  EXPECT_EQ(s.substr(0, 3), "\x1bPq");
  EXPECT_EQ(s.substr(s.size() - 2), "\x1b\\");
  std::size_t i = 3;
  int x = 0;
  int band = 0;
  int colour = 0;
  const auto number = [&]() {
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    return v;
  };
  while (i < s.size() - 2) {
    const char c = s[i];
    if (c == '"') {
      ++i;
      for (int k = 0; k < 4; ++k) {
        number();
        if (s[i] == ';') ++i;
      }
    } else if (c == '#') {
      ++i;
      colour = number();
      if (s[i] == ';') {
        ++i;
        number();  // colour space: 2 = RGB in percent
        int rgb[3] = {};
        for (int& v : rgb) {
          ++i;
          v = number();
        }
        (*registers)[colour] =
            Rgb{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                static_cast<std::uint8_t>(rgb[2])};
      }
    } else if (c == '$') {
      ++i;
      x = 0;
    } else if (c == '-') {
      ++i;
      x = 0;
      ++band;
    } else {
      int repeat = 1;
      if (c == '!') {
        ++i;
        repeat = number();
      }
      const int bits = s[i++] - 63;
      EXPECT_GE(bits, 0);
      EXPECT_LT(bits, 64);
      for (int k = 0; k < repeat; ++k, ++x) {
        for (int b = 0; b < 6; ++b) {
          const int y = band * 6 + b;
          if ((bits & (1 << b)) != 0 && x < kWidth && y < kHeight) {
            out[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(colour);
          }
        }
      }
    }
  }
  return out;
}

TEST(Sixel, DecodesBackToTheScreenAndItsPalette) {
  Screen screen;
  std::mt19937 random(5);
  for (auto& p : screen.pixels)
    p = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 16 : 0);
  for (int x = 0; x < kWidth; ++x) screen.Set(x, 100, 7);  // long runs too
  screen.palette[0] = 6;
  std::map<int, Rgb> registers;
  const std::vector<std::uint8_t> decoded =
      DecodeSixel(RenderSixel(screen.pixels.data(), screen.palette), &registers);
  EXPECT_TRUE(decoded == screen.pixels);
  ASSERT_EQ(registers.size(), 16u);
  const auto near = [](int percent, int value) {
    return std::abs(percent * 255 / 100 - value) <= 2;
  };
  for (int i = 0; i < 16; ++i) {
    const Rgb want = kVgaColours[screen.palette[i]];
    const Rgb got = registers[i];
    EXPECT_TRUE(near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b))
        << "register " << i;
  }
}

}  // namespace
}  // namespace vorna::host
