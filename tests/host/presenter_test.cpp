// The screen painter checked against a terminal emulator (libvterm): for
// random screens and random changes, every cell the emulator shows has the
// glyph, colours and blink of the machine's text memory, the cursor is where
// the machine's is, and only changed cells are sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/cp437.h"
#include "platform/host/paint.h"
#include "platform/host/terminal.h"

#if VORNA_HAVE_VTERM
#include <vterm.h>
#endif

namespace vorna::host {
namespace {

constexpr std::uint8_t kVgaRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
constexpr int kVgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rng {
  std::uint32_t state = 1;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

struct Screen {
  std::uint8_t text[kTextBytes] = {};
  int cursor_column = 1;
  int cursor_row = 1;
  bool cursor_visible = true;
};

void RandomScreen(Rng& rng, Screen& s) {
  for (std::size_t i = 0; i < kTextBytes; i += 2) {
    s.text[i] = static_cast<std::uint8_t>(rng.Next());
    s.text[i + 1] = static_cast<std::uint8_t>(rng.Next());
  }
}

// Changes like a program's: single cells, runs of text in one colour,
// whole rows, a cursor move.
void RandomChanges(Rng& rng, Screen& s) {
  const int kind = rng.Below(4);
  if (kind == 0) {
    const int cell = rng.Below(2000);
    s.text[cell * 2] = static_cast<std::uint8_t>(rng.Next());
    s.text[cell * 2 + 1] = static_cast<std::uint8_t>(rng.Next());
  } else if (kind == 1) {
    const int start = rng.Below(2000);
    const int length = 1 + rng.Below(100);
    const auto attr = static_cast<std::uint8_t>(rng.Next());
    for (int c = start; c < start + length && c < 2000; ++c) {
      s.text[c * 2] = static_cast<std::uint8_t>(rng.Next());
      s.text[c * 2 + 1] = attr;
    }
  } else if (kind == 2) {
    for (int k = 0; k < 8; ++k) {
      const int cell = rng.Below(2000);
      s.text[cell * 2 + 1] = static_cast<std::uint8_t>(rng.Next());
    }
  } else {
    s.cursor_column = 1 + rng.Below(80);
    s.cursor_row = 1 + rng.Below(25);
    s.cursor_visible = rng.Below(4) != 0;
  }
}

std::string Paint(PaintState& state, const TerminalShape& shape, const Screen& s) {
  static char buffer[kPaintCapacity];
  const std::size_t n = PaintText(state, shape, s.text, s.cursor_column, s.cursor_row,
                                  s.cursor_visible, buffer, sizeof buffer);
  return std::string(buffer, n);
}

TEST(Painter, UnchangedScreenSendsNothing) {
  Rng rng{7};
  Screen s;
  RandomScreen(rng, s);
  PaintState state;
  const TerminalShape shape;
  EXPECT_FALSE(Paint(state, shape, s).empty());
  EXPECT_TRUE(Paint(state, shape, s).empty());
  s.cursor_visible = false;
  EXPECT_EQ(Paint(state, shape, s), "\x1b[?25l");
  EXPECT_TRUE(Paint(state, shape, s).empty());
}

TEST(Painter, ColoursAsSgr) {
  struct Case {
    const char* name;
    std::uint8_t attr;
    ColourMode mode;
    const char* sgr;
  };
  const Case cases[] = {
      {"grey on black", 0x07, ColourMode::kAnsi16, "\x1b[0;37;40m"},
      {"bright white on blue", 0x1F, ColourMode::kAnsi16, "\x1b[0;97;44m"},
      {"blinking red on brown", 0xE4, ColourMode::kAnsi16, "\x1b[0;31;43;5m"},
      {"yellow on grey, exact", 0x7E, ColourMode::kTrueColour,
       "\x1b[0;38;2;255;255;85;48;2;170;170;170m"},
      {"brown, exact", 0x06, ColourMode::kTrueColour, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[64];
    EXPECT_EQ(std::string(out, WriteFullSgr(c.attr, c.mode, out)), c.sgr);
  }
}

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

bool SameColour(const Emulator& e, VTermColor colour, int vga, bool background, ColourMode mode) {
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
void ExpectShows(const Emulator& e, const TerminalShape& shape, const Screen& s) {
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

struct ShapeCase {
  const char* name;
  TerminalShape shape;
};

std::vector<ShapeCase> Shapes() {
  return {
      {"80x25 truecolour xenl", {80, 25, ColourMode::kTrueColour, true}},
      {"80x25 ansi no xenl", {80, 25, ColourMode::kAnsi16, false}},
      {"80x24 truecolour no xenl", {80, 24, ColourMode::kTrueColour, false}},
      {"60x20 ansi", {60, 20, ColourMode::kAnsi16, false}},
      {"100x30 truecolour", {100, 30, ColourMode::kTrueColour, true}},
  };
}

TEST(PainterEmulator, RandomScreensAndChangesShowExactly) {
  for (const ShapeCase& sc : Shapes()) {
    SCOPED_TRACE(sc.name);
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      Rng rng{seed * 2654435761u};
      Emulator e(sc.shape.rows, sc.shape.columns);
      PaintState state;
      Screen s;
      RandomScreen(rng, s);
      e.Feed(Paint(state, sc.shape, s));
      ExpectShows(e, sc.shape, s);
      for (int step = 0; step < 40; ++step) {
        const int changes = 1 + rng.Below(3);
        for (int k = 0; k < changes; ++k) RandomChanges(rng, s);
        e.Feed(Paint(state, sc.shape, s));
        if (step % 8 == 7) ExpectShows(e, sc.shape, s);
        if (HasFailure()) return;
      }
      ExpectShows(e, sc.shape, s);
    }
  }
}

// A frame after the first sends changed cells only: fed to a terminal that
// shows something else entirely, it alters exactly the changed cells (and
// unchanged ones the painter chose to rewrite within a run, at most 3 in a
// row between changed ones).
TEST(PainterEmulator, FramesSendOnlyChangedCells) {
  const TerminalShape shape{80, 25, ColourMode::kTrueColour, true};
  Rng rng{99};
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PaintState state;
    Screen s;
    RandomScreen(rng, s);
    Paint(state, shape, s);
    Screen before = s;
    for (int k = 0; k < 1 + rng.Below(3); ++k) RandomChanges(rng, s);
    Emulator e(25, 80);
    // A snowman, which code page 437 lacks, in every cell.
    for (int row = 1; row <= 25; ++row) {
      std::string line = "\x1b[" + std::to_string(row) + "H";
      for (int column = 1; column <= 80; ++column) line += "\xe2\x98\x83";
      e.Feed(line);
    }
    state.at_valid = false;  // the fill moved the emulator's cursor
    e.Feed(Paint(state, shape, s));
    for (int row = 1; row <= 25; ++row) {
      int last_changed = -100;
      for (int column = 1; column <= 80; ++column) {
        const std::size_t i = static_cast<std::size_t>((row - 1) * 80 + column - 1) * 2;
        const bool changed = std::memcmp(before.text + i, s.text + i, 2) != 0;
        const bool written = e.Cell(column, row).chars[0] != 0x2603;
        if (changed) {
          EXPECT_TRUE(written) << "changed cell " << column << "," << row << " not sent";
          last_changed = column;
        } else if (written) {
          EXPECT_LE(column - last_changed, 3) << "unchanged cell " << column << "," << row;
        }
      }
    }
  }
}

// Writing a letter where the cursor stands and moving the cursor on costs
// few bytes: the cursor needs no move back.
TEST(PainterEmulator, TypingACharacterIsShort) {
  const TerminalShape shape{80, 25, ColourMode::kTrueColour, true};
  PaintState state;
  Screen s;
  for (std::size_t i = 0; i < kTextBytes; i += 2) {
    s.text[i] = ' ';
    s.text[i + 1] = 0x07;
  }
  s.cursor_column = 10;
  s.cursor_row = 5;
  Paint(state, shape, s);
  s.text[((5 - 1) * 80 + 9) * 2] = 'x';
  s.cursor_column = 11;
  EXPECT_EQ(Paint(state, shape, s), "x");
}

#else

TEST(PainterEmulator, RandomScreensAndChangesShowExactly) {
  GTEST_SKIP() << "libvterm was not found at configure time";
}

#endif

}  // namespace
}  // namespace vorna::host
