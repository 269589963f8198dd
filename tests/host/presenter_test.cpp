// The screen painter checked against a terminal emulator (libvterm): for
// random screens and random changes, every cell the emulator shows has the
// glyph, colours and blink of the machine's text memory, the cursor is where
// the machine's is, and only changed cells are sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/host/paint.h"
#include "platform/host/terminal.h"
#include "tests/host/vterm_screen.h"

namespace vorna::host {
namespace {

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

void RandomScreen(Rng& rng, Screen& s) {
  for (std::size_t i = 0; i < kTextBytes; i += 2) {
    s.text[i] = static_cast<std::uint8_t>(rng.Next());
    s.text[i + 1] = static_cast<std::uint8_t>(rng.Next());
  }
}

// Changes like a program's: single cells, runs of text in one colour,
// whole rows, a cursor move.
[[maybe_unused]] void RandomChanges(Rng& rng, Screen& s) {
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
