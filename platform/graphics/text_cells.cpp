// Recognising the glyphs the video BIOS drew on the graphics screen.
#include "platform/graphics/text_cells.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vorna::graphics {
namespace {

using Pattern = std::array<std::uint8_t, kGlyphHeight>;

struct Entry {
  Pattern rows;
  std::uint8_t c;
};

// The text glyphs of the font sorted by their pixels, for a binary search;
// of equal patterns the first (ASCII before the upper half) is kept.
std::vector<Entry> Index(const Font& font) {
  std::vector<Entry> entries;
  const auto add = [&](int from, int to) {
    for (int c = from; c <= to; ++c) {
      Entry e{};
      std::memcpy(e.rows.data(), font.rows[c], kGlyphHeight);
      e.c = static_cast<std::uint8_t>(c);
      if (e.rows != Pattern{}) entries.push_back(e);
    }
  };
  // Only letters, digits and punctuation: block, box-drawing and line
  // glyphs are what filled areas and lines of a picture look like too.
  add(0x21, 0x7E);
  add(0x80, 0xA8);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.rows < b.rows; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.rows == b.rows; }),
                entries.end());
  return entries;
}

}  // namespace

void ReadTextCells(const Font& font, const std::uint8_t* frame,
                   std::uint8_t (&cells)[kTextCellBytes]) {
  // Built for the font in use (one font per process; a test may read another).
  static const Font* indexed = nullptr;
  static std::vector<Entry> index;
  if (indexed != &font) {
    index = Index(font);
    indexed = &font;
  }
  std::memset(cells, 0, sizeof cells);
  for (int row = 0; row < kTextCellRows; ++row) {
    for (int column = 0; column < kTextCellColumns; ++column) {
      const std::uint8_t* origin =
          frame + static_cast<std::size_t>(row) * kGlyphHeight * pc::kGraphicsWidth +
          static_cast<std::size_t>(column) * kGlyphWidth;
      Pattern rows{};
      std::uint8_t ink = 0;
      bool one_ink = true;
      for (int r = 0; r < kGlyphHeight && one_ink; ++r) {
        const std::uint8_t* p = origin + static_cast<std::size_t>(r) * pc::kGraphicsWidth;
        for (int b = 0; b < kGlyphWidth; ++b) {
          const std::uint8_t v = p[b] & 15;
          if (v == 0) continue;
          if (ink != 0 && v != ink) {
            one_ink = false;
            break;
          }
          ink = v;
          rows[static_cast<std::size_t>(r)] |= static_cast<std::uint8_t>(0x80 >> b);
        }
      }
      if (!one_ink || ink == 0) continue;
      const auto found =
          std::lower_bound(index.begin(), index.end(), rows,
                           [](const Entry& e, const Pattern& p) { return e.rows < p; });
      if (found == index.end() || found->rows != rows) continue;
      std::uint8_t* cell = cells + (row * kTextCellColumns + column) * 2;
      cell[0] = found->c;
      cell[1] = ink;
    }
  }
}

}  // namespace vorna::graphics
