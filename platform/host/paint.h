// The screen painter: turns the difference between what the terminal shows
// and the machine's text memory into terminal output. Pure: it only reads the
// two screens and writes bytes, so tests check it without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/sgr.h"

namespace vorna::host {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kTextBytes = 4000;

enum class ColourMode { kAnsi16, kTrueColour };

// What the painter knows of the terminal.
struct TerminalShape {
  int columns = 80;
  int rows = 25;
  ColourMode colours = ColourMode::kTrueColour;
  // Writing the terminal's bottom-right cell leaves the cursor there instead
  // of scrolling (terminfo xenl).
  bool bottom_right_safe = false;
};

// The terminal as the painter's output left it.
struct PaintState {
  std::uint8_t shown[kTextBytes] = {};
  bool shown_valid = false;  // false: every cell is painted
  std::uint8_t pen = 0;      // attribute byte the terminal writes with
  bool pen_valid = false;
  int at_column = 1;  // terminal cursor, 1-based
  int at_row = 1;
  bool at_valid = false;
  bool cursor_visible = true;
  bool cursor_valid = false;
};

// Enough for a full repaint with a colour change at every cell.
inline constexpr std::size_t kPaintCapacity = 112 * 1024;

// Appends to `out` what makes the terminal show `text` (4000 bytes) with the
// cursor at column, row (1-based), shown or hidden; updates `state`. Returns
// the number of bytes written (0 when nothing changed). `capacity` must be at
// least kPaintCapacity.
std::size_t PaintText(PaintState& state, const TerminalShape& shape, const std::uint8_t* text,
                      int cursor_column, int cursor_row, bool cursor_visible, char* out,
                      std::size_t capacity);

// Forgets what the terminal shows (after a clear or a foreign write).
void InvalidatePaint(PaintState& state);

// Appends the SGR sequence for an attribute byte from a reset pen (bits 0-3
// foreground, 4-6 background, 7 blink); returns its length, at most
// kMaxFullSgrBytes ("ESC [ 0 ;" two colours ";5m").
inline constexpr std::size_t kMaxFullSgrBytes = 4 + 2 * kMaxSgrColourBytes + 4;
std::size_t WriteFullSgr(std::uint8_t attr, ColourMode colours, char* out);

}  // namespace vorna::host
