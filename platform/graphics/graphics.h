// The graphics library the programs call on, under its documented names:
// a 640 x 480, 16-colour screen whose frame buffer and palette live in the
// shared machine image (pixels hold palette indices; the palette maps them to
// colour numbers 0-15, applied when the screen is shown or saved).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/common/scoped_current.h"

namespace vorna::graphics {

inline constexpr int kDetect = 0;
inline constexpr int kVga = 9;      // driver
inline constexpr int kVgaHigh = 2;  // mode: 640 x 480, 16 colours

// GraphResult codes.
inline constexpr int kGrOk = 0;
inline constexpr int kGrNoInitGraph = -1;
inline constexpr int kGrFileNotFound = -3;
inline constexpr int kGrInvalidDriver = -4;
inline constexpr int kGrInvalidMode = -10;
inline constexpr int kGrError = -11;
inline constexpr int kGrInvalidFontNum = -14;

// The messages with which a drawing operation ends the program (status 1)
// when graphics is not running: never started, or started once and gone.
inline constexpr std::string_view kNotInitialisedMessage =
    "BGI Error: Graphics not initialized (use InitGraph)";
inline constexpr std::string_view kNotInGraphicsModeMessage = "BGI Error:  Not in graphics mode";

// Registers the linked-in EGA/VGA driver; returns the driver number (or a
// negative error, which callers may ignore).
int RegisterBgiDriver();
// Starts graphics: video mode 12h, default palette, cleared screen. Without
// a registered driver it fails (GraphResult kGrFileNotFound): no driver
// files are read.
void InitGraph(int driver, int mode, std::string_view driver_path);
// The result of the last operation that reports one; reading resets it.
int GraphResult();
void SetTextStyle(int font, int direction, int size);
void SetBkColor(int colour);  // palette entry 0; values above 15 ignored
void ClearDevice();           // clear to the background, current position 0,0
void SetColor(int colour);    // the low four bits: the adapter has four planes
void Line(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
// The radius is an unsigned 16-bit value, as in the library's interface:
// the low 16 bits of a negative number give a very large circle.
void Circle(int x, int y, int radius);
// Releases what InitGraph took (called when text mode returns).
void CloseGraph();
bool GraphicsActive();

// The library's state: one per program.
struct GraphState {
  bool driver_registered = false;
  bool active = false;        // from a successful InitGraph until CloseGraph
  bool ever_started = false;  // picks the message of a drawing call while inactive
  int result = kGrOk;
  int colour = 15;     // drawing colour (palette index)
  int background = 0;  // colour number held by palette entry 0
  int x = 0;           // current position
  int y = 0;
  int font = 0;
  int direction = 0;
  int char_size = 1;
};
namespace detail {
extern GraphState* g_graphics;
}
// The state in use (a default instance unless a ScopedGraphics installed
// another), for the library, inspection and tests that start afresh.
inline GraphState& State() { return *detail::g_graphics; }

// Runs the library on `replacement` until the scope ends, then puts the
// previous state back.
using ScopedGraphics = ScopedCurrent<GraphState, detail::g_graphics>;

int GetColor();
int GetBkColor();
int GetX();  // the current position
int GetY();

// The video BIOS in graphics mode: draws the 8 x 16 code page 437 glyph of
// `c` at text cell (column, row), 1-based, in `colour`. As the VGA BIOS does
// in mode 12h, the whole cell is written: glyph pixels in colour & 15, the
// others in 0. With bit 7 of `colour` set the glyph pixels are instead XORed
// into the screen and the others left alone. Cells outside 80 x 30 are
// ignored. Ends the program (status 1, message on stderr) when the font of
// the console-data package cannot be read.
void DrawTextCell(int column, int row, std::uint8_t c, std::uint8_t colour);
// Scrolls the graphics screen up by one text row (16 pixel rows) within the
// console's 25 rows; the freed row is set to 0.
void ScrollTextRows();
// The same for text rows first_row..last_row (1-based, inclusive).
void ScrollTextRows(int first_row, int last_row);

}  // namespace vorna::graphics
