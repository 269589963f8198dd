// Text read back from the graphics screen: which text cells hold a glyph as
// the video BIOS draws it, so that a terminal picture too coarse to show the
// glyph's pixels can write the character itself.
#pragma once

#include <cstdint>

#include "platform/graphics/font.h"
#include "platform/pc/machine.h"

namespace vorna::graphics {

inline constexpr int kTextCellColumns = pc::kGraphicsWidth / kGlyphWidth;  // 80
inline constexpr int kTextCellRows = pc::kGraphicsHeight / kGlyphHeight;   // 30
inline constexpr int kTextCellBytes = kTextCellColumns * kTextCellRows * 2;

// For every 8 x 16 cell of the 640 x 480 frame (palette indices), row by
// row: the code page 437 character and the palette index it is drawn in,
// when the cell's pixels are exactly that glyph of `font` in one index on
// index 0 (as DrawTextCell writes a cell); else two zero bytes. Only text
// glyphs count (printable ASCII, accented letters 80h-A8h): block, box and
// line glyphs look like the filled areas and lines of a picture.
void ReadTextCells(const Font& font, const std::uint8_t* frame,
                   std::uint8_t (&cells)[kTextCellBytes]);

}  // namespace vorna::graphics
