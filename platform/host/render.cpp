// Terminal pictures of the graphics screen: half blocks and sixel.
#include "platform/host/render.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/common/cp437.h"
#include "platform/pc/machine.h"

namespace vorna::host {
namespace {

constexpr int kWidth = pc::kGraphicsWidth;
constexpr int kHeight = pc::kGraphicsHeight;
// A text cell's size in screen pixels.
constexpr int kGlyphColumns = kWidth / kPictureTextColumns;
constexpr int kGlyphRows = kHeight / kPictureTextRows;

void AppendInt(std::string* out, int v) { *out += std::to_string(v); }

}  // namespace

std::string SgrColour(int colour, bool background, ColourDepth depth) {
  char text[kMaxSgrColourBytes];
  return std::string(text, PutSgrColour(text, colour, background, depth));
}

int HalfBlockRows(int term_columns, int term_rows) {
  // A cell is about twice as high as wide, so a half block is square and the
  // picture needs columns = 8/3 * rows to keep 4:3.
  return std::min({term_rows, term_columns * 3 / 8, kHeight / 2});
}

namespace {

// Writes the text cells' runs over a half-block picture of `columns` x
// `rows` terminal cells (see RenderHalfBlocks).
void AppendPictureText(std::string* out, const std::uint8_t* text, const std::uint8_t* palette,
                       int columns, int rows, int term_columns, ColourDepth depth) {
  const auto at = [&](int row, int column) {
    return text + (row * kPictureTextColumns + column) * 2;
  };
  const auto has_text = [&](int row, int column) {
    return column < kPictureTextColumns && at(row, column)[0] != 0;
  };
  int colour = -1;
  for (int row = 0; row < kPictureTextRows; ++row) {
    // The terminal row showing the text row's top pixel row.
    const int term_row = row * kGlyphRows * rows / kHeight;
    if (term_row >= rows) break;
    int next_free = 0;  // the first terminal column not yet written on this row
    int column = 0;
    while (column < kPictureTextColumns) {
      if (!has_text(row, column)) {
        ++column;
        continue;
      }
      int term_column = std::max(next_free, column * kGlyphColumns * columns / kWidth);
      if (term_column >= term_columns) break;
      *out += "\x1b[";
      AppendInt(out, term_row + 1);
      *out += ';';
      AppendInt(out, term_column + 1);
      *out += 'H';
      // The run: text cells, and single blanks between them.
      while (column < kPictureTextColumns && term_column < term_columns &&
             (has_text(row, column) || has_text(row, column + 1))) {
        const std::uint8_t* cell = at(row, column);
        const int ink = cell[0] != 0 ? palette[cell[1] & 15] & 15 : colour;
        if (ink != colour && ink >= 0) {
          *out += "\x1b[";
          *out += SgrColour(ink, false, depth);
          *out += ';';
          *out += SgrColour(palette[0] & 15, true, depth);
          *out += 'm';
          colour = ink;
        }
        *out += cell[0] != 0 ? Cp437Utf8(cell[0]) : " ";
        ++column;
        ++term_column;
      }
      next_free = term_column;
    }
  }
}

}  // namespace

std::string RenderHalfBlocks(const std::uint8_t* pixels, const std::uint8_t* palette,
                             int term_columns, int term_rows, ColourDepth depth,
                             const std::uint8_t* text) {
  const int rows = HalfBlockRows(term_columns, term_rows);
  if (rows < 1) return {};
  const int columns = std::min({term_columns, (rows * 8 + 1) / 3, kWidth});
  const int picture_rows = 2 * rows;

  // Colour number of every picture pixel.
  std::string out;
  out.reserve(static_cast<std::size_t>(rows) * columns * 12);
  std::array<std::uint8_t, kWidth> upper{};
  std::array<std::uint8_t, kWidth> lower{};
  const auto sample_row = [&](int py, std::array<std::uint8_t, kWidth>& dest) {
    const int y0 = py * kHeight / picture_rows;
    const int y1 = std::max(y0 + 1, (py + 1) * kHeight / picture_rows);
    for (int px = 0; px < columns; ++px) {
      const int x0 = px * kWidth / columns;
      const int x1 = std::max(x0 + 1, (px + 1) * kWidth / columns);
      int counts[16] = {};
      for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = pixels + static_cast<std::size_t>(y) * kWidth;
        for (int x = x0; x < x1; ++x) ++counts[p[x] & 15];
      }
      int best = 0;
      for (int i = 1; i < 16; ++i) {
        if (counts[i] > 0 && (best == 0 || counts[i] > counts[best])) best = i;
      }
      dest[px] = static_cast<std::uint8_t>(palette[best] & 15);
    }
  };

  for (int row = 0; row < rows; ++row) {
    sample_row(2 * row, upper);
    sample_row(2 * row + 1, lower);
    out += "\x1b[";
    AppendInt(&out, row + 1);
    out += ";1H";
    int fg = -1;
    int bg = -1;
    for (int col = 0; col < columns; ++col) {
      if (upper[col] != fg || lower[col] != bg) {
        out += "\x1b[";
        out += SgrColour(upper[col], false, depth);
        out += ';';
        out += SgrColour(lower[col], true, depth);
        out += 'm';
        fg = upper[col];
        bg = lower[col];
      }
      out += "\xe2\x96\x80";
    }
  }
  if (text != nullptr) AppendPictureText(&out, text, palette, columns, rows, term_columns, depth);
  out += "\x1b[0m";
  return out;
}

std::string RenderSixel(const std::uint8_t* pixels, const std::uint8_t* palette) {
  std::string out;
  out.reserve(64 * 1024);
  out += "\x1bPq\"1;1;";
  AppendInt(&out, kWidth);
  out += ';';
  AppendInt(&out, kHeight);
  for (int i = 0; i < 16; ++i) {
    const Rgb c = kVgaColours[palette[i] & 15];
    out += '#';
    AppendInt(&out, i);
    out += ";2;";
    AppendInt(&out, (c.r * 100 + 127) / 255);
    out += ';';
    AppendInt(&out, (c.g * 100 + 127) / 255);
    out += ';';
    AppendInt(&out, (c.b * 100 + 127) / 255);
  }

  // Per band of six rows: the sixel bits of each palette entry per column.
  std::uint8_t bits[16][kWidth];
  const auto emit_run = [&out](char c, int count) {
    if (count >= 4) {
      out += '!';
      AppendInt(&out, count);
      out += c;
    } else {
      out.append(static_cast<std::size_t>(count), c);
    }
  };
  for (int band = 0; band * 6 < kHeight; ++band) {
    std::fill(&bits[0][0], &bits[0][0] + sizeof bits, std::uint8_t{0});
    std::uint16_t present = 0;
    for (int k = 0; k < 6 && band * 6 + k < kHeight; ++k) {
      const std::uint8_t* p = pixels + static_cast<std::size_t>(band * 6 + k) * kWidth;
      for (int x = 0; x < kWidth; ++x) {
        const int c = p[x] & 15;
        bits[c][x] = static_cast<std::uint8_t>(bits[c][x] | (1 << k));
        present = static_cast<std::uint16_t>(present | (1 << c));
      }
    }
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      if ((present & (1 << c)) == 0) continue;
      if (!first) out += '$';
      first = false;
      out += '#';
      AppendInt(&out, c);
      // Columns past the last set one need not be sent.
      int end = kWidth;
      while (end > 0 && bits[c][end - 1] == 0) --end;
      int x = 0;
      while (x < end) {
        const std::uint8_t v = bits[c][x];
        int run = 1;
        while (x + run < end && bits[c][x + run] == v) ++run;
        emit_run(static_cast<char>(63 + v), run);
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace vorna::host
