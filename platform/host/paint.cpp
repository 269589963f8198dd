// The screen painter: compares the machine's text memory with a shadow copy
// of what the terminal shows and writes only the changed cells, in runs,
// with the shortest cursor moves and only the SGR parameters that change.
#include "platform/host/paint.h"

#include <cstring>

#include "platform/common/cp437.h"
#include "platform/host/sgr.h"

namespace vorna::host {
namespace {

// Unchanged cells between two changed ones that are rewritten rather than
// skipped with a cursor move (a move costs 3 to 8 bytes).
constexpr int kMaxGap = 3;

// A small appender over the caller's buffer; the capacity is checked once
// by the caller against the worst case.
struct Out {
  char* data;
  std::size_t size;

  void Put(char c) { data[size++] = c; }
  void Put(const char* s) {
    while (*s) data[size++] = *s++;
  }
  void Number(int n) { size = static_cast<std::size_t>(PutNumber(data + size, n) - data); }
};

void Colour(Out& o, int colour, bool background, ColourMode mode) {
  o.size +=
      PutSgrColour(o.data + o.size, colour, background,
                   mode == ColourMode::kTrueColour ? ColourDepth::kTrueColour : ColourDepth::k16);
}

// SGR for `attr`, changing only what differs from the pen when it is known.
void SetPen(Out& o, PaintState& s, std::uint8_t attr, ColourMode mode) {
  if (s.pen_valid && s.pen == attr) return;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  o.Put("\x1b[");
  if (!s.pen_valid) {
    o.Put("0;");
    Colour(o, fg, false, mode);
    o.Put(';');
    Colour(o, bg, true, mode);
    if (blink) o.Put(";5");
  } else {
    bool first = true;
    auto separate = [&] {
      if (!first) o.Put(';');
      first = false;
    };
    if ((s.pen & 0x0F) != fg) {
      separate();
      Colour(o, fg, false, mode);
    }
    if (((s.pen >> 4) & 0x07) != bg) {
      separate();
      Colour(o, bg, true, mode);
    }
    if (((s.pen & 0x80) != 0) != blink) {
      separate();
      o.Put(blink ? "5" : "25");
    }
  }
  o.Put('m');
  s.pen = attr;
  s.pen_valid = true;
}

// The shortest move from where the terminal cursor is.
void MoveTo(Out& o, PaintState& s, int column, int row) {
  if (s.at_valid && s.at_row == row && s.at_column == column) return;
  if (s.at_valid && s.at_row == row) {
    if (column == 1) {
      o.Put('\r');
    } else if (column > s.at_column) {
      o.Put("\x1b[");
      if (column - s.at_column > 1) o.Number(column - s.at_column);
      o.Put('C');
    } else {
      o.Put("\x1b[");
      if (s.at_column - column > 1) o.Number(s.at_column - column);
      o.Put('D');
    }
  } else if (s.at_valid && s.at_row + 1 == row && column == 1) {
    o.Put("\r\n");
  } else {
    o.Put("\x1b[");
    if (row != 1 || column != 1) o.Number(row);
    if (column != 1) {
      o.Put(';');
      o.Number(column);
    }
    o.Put('H');
  }
  s.at_column = column;
  s.at_row = row;
  s.at_valid = true;
}

bool Changed(const PaintState& s, const std::uint8_t* text, std::size_t i) {
  return !s.shown_valid || s.shown[i] != text[i] || s.shown[i + 1] != text[i + 1];
}

}  // namespace

void InvalidatePaint(PaintState& state) {
  state.shown_valid = false;
  state.pen_valid = false;
  state.at_valid = false;
  state.cursor_valid = false;
}

std::size_t WriteFullSgr(std::uint8_t attr, ColourMode colours, char* out) {
  PaintState fresh;
  Out o{out, 0};
  SetPen(o, fresh, attr, colours);
  return o.size;
}

std::size_t PaintText(PaintState& s, const TerminalShape& shape, const std::uint8_t* text,
                      int cursor_column, int cursor_row, bool cursor_visible, char* out,
                      std::size_t capacity) {
  if (capacity < kPaintCapacity) return 0;
  const int rows = shape.rows < kScreenRows ? shape.rows : kScreenRows;
  const int columns = shape.columns < kScreenColumns ? shape.columns : kScreenColumns;
  // The cursor shows at the machine's cursor when that is in view.
  const bool show = cursor_visible && cursor_column >= 1 && cursor_row >= 1 &&
                    cursor_column <= columns && cursor_row <= rows;
  if (s.shown_valid && s.cursor_valid && s.cursor_visible == show &&
      (!show || (s.at_valid && s.at_column == cursor_column && s.at_row == cursor_row)) &&
      std::memcmp(s.shown, text, kTextBytes) == 0) {
    return 0;
  }
  Out o{out, 0};
  for (int row = 1; row <= rows; ++row) {
    // The terminal's own bottom-right cell scrolls it when written, unless
    // the terminal holds the cursor there (xenl).
    int last = columns;
    if (row == shape.rows && columns == shape.columns && !shape.bottom_right_safe) --last;
    const std::size_t base = static_cast<std::size_t>(row - 1) * kScreenColumns * 2;
    int column = 1;
    while (column <= last) {
      if (!Changed(s, text, base + static_cast<std::size_t>(column - 1) * 2)) {
        ++column;
        continue;
      }
      // A run: this cell, and on through changed cells and short gaps of
      // unchanged ones in the same colours.
      MoveTo(o, s, column, row);
      while (column <= last) {
        const std::size_t i = base + static_cast<std::size_t>(column - 1) * 2;
        SetPen(o, s, text[i + 1], shape.colours);
        o.Put(Cp437Utf8(text[i]));
        ++column;
        ++s.at_column;
        if (column > last) break;
        int next = column;
        while (next <= last && next - column <= kMaxGap &&
               !Changed(s, text, base + static_cast<std::size_t>(next - 1) * 2) &&
               text[base + static_cast<std::size_t>(next - 1) * 2 + 1] == s.pen) {
          ++next;
        }
        if (next > last || next - column > kMaxGap ||
            !Changed(s, text, base + static_cast<std::size_t>(next - 1) * 2)) {
          break;
        }
      }
      // Past the terminal's last column the cursor position is unreliable
      // (pending wrap).
      if (s.at_column > shape.columns) s.at_valid = false;
    }
  }
  std::memcpy(s.shown, text, kTextBytes);
  s.shown_valid = true;

  if (show) MoveTo(o, s, cursor_column, cursor_row);
  if (!s.cursor_valid || s.cursor_visible != show) {
    o.Put(show ? "\x1b[?25h" : "\x1b[?25l");
    s.cursor_visible = show;
    s.cursor_valid = true;
  }
  return o.size;
}

}  // namespace vorna::host
