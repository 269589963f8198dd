// Pictures of the graphics screen for a terminal: half-block cells with
// foreground and background colours, or sixel graphics. Pixels hold palette
// indices; the palette (16 colour numbers) is applied here, so a changed
// background recolours what was drawn in entry 0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/sgr.h"
#include "platform/pc/palette.h"

namespace vorna::host {

using pc::kVgaColours;
using pc::Rgb;

// The SGR parameters (without ESC [ and m) that select colour number
// `colour` (0-15) as foreground or background at the given depth.
std::string SgrColour(int colour, bool background, ColourDepth depth);

// The 640 x 480 screen as upper half blocks (U+2580): each terminal cell
// shows two stacked picture pixels, the upper as foreground and the lower as
// background colour. The picture keeps the screen's 4:3 shape (cells taken
// as twice as high as wide) and is as large as fits in term_columns x
// term_rows; each picture pixel stands for a box of screen pixels and shows
// the commonest palette entry in it other than entry 0, or entry 0 when the
// box holds nothing else, so one-pixel lines stay visible. Rows are placed
// with absolute cursor moves from the top-left corner; attributes are reset
// at the end.
//
// Text cells (`text`: 80 x 30 cells of character and palette index, 0 where
// there is none) are too fine for half blocks, so they are written over the
// picture as characters in their colour on entry 0's: each row's runs of
// text (words with single blanks between them) start at the terminal cell
// that shows their first text cell and go on to the right, so that scaled
// down text stays whole.
std::string RenderHalfBlocks(const std::uint8_t* pixels, const std::uint8_t* palette,
                             int term_columns, int term_rows,
                             ColourDepth depth = ColourDepth::kTrueColour,
                             const std::uint8_t* text = nullptr);

// The text cells of the graphics screen that `text` describes.
inline constexpr int kPictureTextColumns = 80;  // 640 / 8
inline constexpr int kPictureTextRows = 30;     // 480 / 16

// The number of terminal rows RenderHalfBlocks fills (from the top).
int HalfBlockRows(int term_columns, int term_rows);

// The 640 x 480 screen as one sixel image (DCS q ... ST), one sixel pixel
// per screen pixel, with the 16 palette entries as colour registers 0-15.
std::string RenderSixel(const std::uint8_t* pixels, const std::uint8_t* palette);

}  // namespace vorna::host
