// The graphics library the programs call on, under its documented names:
// a 640 x 480, 16-colour screen whose frame buffer and palette live in the
// shared machine image (pixels hold palette indices; the palette maps them to
// colour numbers 0-15, applied when the screen is shown or saved).
#pragma once

#include <cstdint>
#include <string_view>

namespace vorna::graphics {

inline constexpr int kDetect = 0;
inline constexpr int kVga = 9;        // driver
inline constexpr int kVgaHigh = 2;    // mode: 640 x 480, 16 colours

// Registers the linked-in EGA/VGA driver; returns the driver number (or a
// negative error, which callers may ignore).
int RegisterBgiDriver();
// Starts graphics: video mode 12h, default palette, cleared screen.
void InitGraph(int driver, int mode, std::string_view driver_path);
int GraphResult();
void SetTextStyle(int font, int direction, int size);
void SetBkColor(int colour);  // palette entry 0; values above 15 ignored
void ClearDevice();           // clear to the background, current position 0,0
void SetColor(int colour);
void Line(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
void Circle(int x, int y, int radius);
// Releases what InitGraph took (called when text mode returns).
void CloseGraph();
bool GraphicsActive();

// The video BIOS in graphics mode: draws the 8 x 16 code page 437 glyph of
// `c` at text cell (column, row), 1-based, in `colour`.
void DrawTextCell(int column, int row, std::uint8_t c, std::uint8_t colour);
// Scrolls the graphics screen up by one text row (16 pixel rows).
void ScrollTextRows();

}  // namespace vorna::graphics
