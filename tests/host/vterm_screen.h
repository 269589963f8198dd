// Test support: the machine's screen as the tests build it, and a libvterm
// terminal that checks what a stream of terminal output shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/common/cp437.h"
#include "platform/host/paint.h"

#if VORNA_HAVE_VTERM
#include <vterm.h>
#endif

namespace vorna::host {

inline constexpr std::uint8_t kVgaRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
inline constexpr int kVgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Screen {
  std::uint8_t text[kTextBytes] = {};
  int cursor_column = 1;
  int cursor_row = 1;
  bool cursor_visible = true;
};

#if VORNA_HAVE_VTERM

// A libvterm terminal of a given size that follows the cursor's visibility.
struct Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursor_visible = true;
  VTermScreenCallbacks callbacks{};

  Emulator(int rows, int columns) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<Emulator*>(user)->cursor_visible = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos;
  }
};

inline bool SameColour(const Emulator& e, VTermColor colour, int vga, bool background,
                       ColourMode mode) {
  if (mode == ColourMode::kAnsi16) {
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return false;
    const int want = kVgaToAnsi[vga & 7] + (!background && (vga & 8) ? 8 : 0);
    return colour.indexed.idx == want;
  }
  vterm_screen_convert_color_to_rgb(e.screen, &colour);
  return colour.rgb.red == kVgaRgb[vga][0] && colour.rgb.green == kVgaRgb[vga][1] &&
         colour.rgb.blue == kVgaRgb[vga][2];
}

// Every cell of the terminal: the machine's cell where the 80 x 25 screen
// is in view (the bottom-right cell of a terminal without xenl excepted),
// blank elsewhere; the cursor at the machine's cursor.
inline void ExpectShows(const Emulator& e, const TerminalShape& shape, const Screen& s) {
  int mismatches = 0;
  for (int row = 1; row <= shape.rows && mismatches < 5; ++row) {
    for (int column = 1; column <= shape.columns && mismatches < 5; ++column) {
      const VTermScreenCell cell = e.Cell(column, row);
      const std::uint32_t glyph = cell.chars[0] == 0 ? 0x20 : cell.chars[0];
      if (column > kScreenColumns || row > kScreenRows) {
        if (glyph != 0x20) {
          ADD_FAILURE() << "outside the screen at " << column << "," << row;
          ++mismatches;
        }
        continue;
      }
      if (!shape.bottom_right_safe && row == shape.rows && column == shape.columns) continue;
      const std::size_t i = static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1) * 2;
      const std::uint8_t attr = s.text[i + 1];
      const bool ok = glyph == Cp437ToCodePoint(s.text[i]) &&
                      SameColour(e, cell.fg, attr & 0x0F, false, shape.colours) &&
                      SameColour(e, cell.bg, (attr >> 4) & 7, true, shape.colours) &&
                      cell.attrs.blink == ((attr & 0x80) != 0) && cell.width == 1;
      if (!ok) {
        ADD_FAILURE() << "cell " << column << "," << row << ": char " << int{s.text[i]} << " attr "
                      << int{attr} << " shows U+" << std::hex << glyph;
        ++mismatches;
      }
    }
  }
  const bool in_view = s.cursor_column <= shape.columns && s.cursor_row <= shape.rows;
  EXPECT_EQ(e.cursor_visible, s.cursor_visible && in_view);
  if (s.cursor_visible && in_view) {
    const VTermPos pos = e.Cursor();
    EXPECT_EQ(pos.col + 1, s.cursor_column);
    EXPECT_EQ(pos.row + 1, s.cursor_row);
  }
}

#endif

}  // namespace vorna::host
