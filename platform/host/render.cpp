// Terminal pictures of the graphics screen: half blocks and sixel.
#include "platform/host/render.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/pc/machine.h"

namespace vorna::host {
namespace {

constexpr int kWidth = pc::kGraphicsWidth;
constexpr int kHeight = pc::kGraphicsHeight;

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

std::string RenderHalfBlocks(const std::uint8_t* pixels, const std::uint8_t* palette,
                             int term_columns, int term_rows, ColourDepth depth) {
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
