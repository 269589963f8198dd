// The graphics screen in a real terminal: a statement list run by `vorna run`
// inside tmux draws filled areas, outlines and a thin line, then waits in
// INPUT; the pane must show the picture as half blocks in the right colours,
// and after Enter the program must end with the terminal's modes as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/render.h"
#include "tests/support/shell.h"
#include "tests/support/wait.h"

namespace vorna::host {
namespace {

constexpr int kPaneColumns = 100;
constexpr int kPaneRows = 40;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

using testing::Shell;
using testing::Slurp;
using testing::WaitUntil;

// ---- The picture the program draws ------------------------------------------

// The input field's text row (GOTOXY 41 , 25): its cells blink, so any
// colour is allowed there.
constexpr int kFieldX0 = 320;
constexpr int kFieldY0 = 384;
constexpr int kFieldY1 = 400;

std::vector<std::string> PictureStatements() {
  std::vector<std::string> s;
  const auto fill = [&s](int colour, int x0, int x1, int y0, int y1) {
    s.push_back("INK " + std::to_string(colour));
    for (int y = y0; y <= y1; ++y) {
      s.push_back("LINE " + std::to_string(x0) + " , " + std::to_string(y) + " , " +
                  std::to_string(x1) + " , " + std::to_string(y));
    }
  };
  s.push_back("SCREEN 11");
  fill(4, 0, 319, 0, 239);    // red
  fill(2, 320, 639, 0, 239);  // green
  fill(1, 0, 319, 240, 479);  // blue
  s.push_back("INK YELLOW");
  s.push_back("RECTANGLE 360 , 260 , 620 , 360");
  s.push_back("INK WHITE");
  s.push_back("LINE 330 , 460 , 630 , 460");
  s.push_back("GOTOXY 41 , 25");
  s.push_back("INPUT A$");
  return s;
}

// Colour number of a screen pixel of that picture; -1 where the input field
// may show anything.
int ModelColour(int x, int y) {
  if (x >= kFieldX0 && y >= kFieldY0 && y < kFieldY1) return -1;
  if (y < 240) return x < 320 ? 4 : 2;
  if (x < 320) return 1;
  const bool rect_side = (x == 360 || x == 620) && y >= 260 && y <= 360;
  const bool rect_edge = (y == 260 || y == 360) && x >= 360 && x <= 620;
  if (rect_side || rect_edge) return 14;
  if (y == 460 && x >= 330 && x <= 630) return 15;
  return 0;
}

// ---- The pane -----------------------------------------------------------------

struct Cell {
  std::string glyph;  // UTF-8
  int fg = -1;        // colour number, -1 for the terminal's default
  int bg = -1;
};

constexpr int kVgaOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int ColourOfRgb(int r, int g, int b) {
  for (int i = 0; i < 16; ++i) {
    if (kVgaColours[i] == Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                              static_cast<std::uint8_t>(b)}) {
      return i;
    }
  }
  return -2;  // not one of the 16
}

// Applies the parameters of one SGR sequence.
void ApplySgr(const std::vector<int>& p, Cell& pen) {
  if (p.empty()) {
    pen.fg = pen.bg = -1;
    return;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      pen.fg = pen.bg = -1;
    } else if (v >= 30 && v <= 37) {
      pen.fg = kVgaOfAnsi[v - 30];
    } else if (v >= 90 && v <= 97) {
      pen.fg = 8 + kVgaOfAnsi[v - 90];
    } else if (v >= 40 && v <= 47) {
      pen.bg = kVgaOfAnsi[v - 40];
    } else if (v >= 100 && v <= 107) {
      pen.bg = 8 + kVgaOfAnsi[v - 100];
    } else if (v == 39) {
      pen.fg = -1;
    } else if (v == 49) {
      pen.bg = -1;
    } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
      int colour = -2;
      if (p[i + 1] == 2 && i + 4 < p.size()) {
        colour = ColourOfRgb(p[i + 2], p[i + 3], p[i + 4]);
        i += 4;
      } else if (p[i + 1] == 5 && i + 2 < p.size()) {
        const int n = p[i + 2];
        colour = n < 8 ? kVgaOfAnsi[n] : n < 16 ? 8 + kVgaOfAnsi[n - 8] : -2;
        i += 2;
      }
      (v == 38 ? pen.fg : pen.bg) = colour;
    }
  }
}

// The cells of `capture-pane -p -e` output, row by row.
std::vector<std::vector<Cell>> ParseCapture(const std::string& capture) {
  std::vector<std::vector<Cell>> rows(1);
  Cell pen;
  for (std::size_t i = 0; i < capture.size();) {
    const unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t j = i + 2;
      std::vector<int> params;
      int value = 0;
      bool any = false;
      while (j < capture.size() && (std::isdigit(static_cast<unsigned char>(capture[j])) ||
                                    capture[j] == ';' || capture[j] == ':')) {
        if (capture[j] == ';' || capture[j] == ':') {
          params.push_back(value);
          value = 0;
          any = false;
        } else {
          value = value * 10 + (capture[j] - '0');
          any = true;
        }
        ++j;
      }
      if (any || !params.empty()) params.push_back(value);
      if (j < capture.size() && capture[j] == 'm') ApplySgr(params, pen);
      i = j + 1;
      continue;
    }
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    Cell cell = pen;
    cell.glyph = capture.substr(i, length);
    rows.back().push_back(cell);
    i += length;
  }
  return rows;
}

constexpr char kUpperHalf[] = "\xe2\x96\x80";

// The colours a picture pixel covering the box may show: the colours in it
// other than 0, or 0 when it holds nothing else. Rounding at the box's edges
// may move them by a pixel: a colour counts when the box widened by a pixel
// holds it, and 0 when the box narrowed by a pixel holds nothing else.
std::set<int> AllowedColours(int x0, int x1, int y0, int y1) {
  std::set<int> colours;
  bool inner_drawn = false;
  for (int y = std::max(0, y0 - 1); y < std::min(kHeight, y1 + 1); ++y) {
    for (int x = std::max(0, x0 - 1); x < std::min(kWidth, x1 + 1); ++x) {
      const int c = ModelColour(x, y);
      if (c < 0) return {};  // anything
      if (c == 0) continue;
      colours.insert(c);
      inner_drawn = inner_drawn || (x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1);
    }
  }
  if (!inner_drawn) colours.insert(0);
  return colours;
}

// Compares the pane with the picture; returns the differences (empty when
// the pane shows it).
std::string CompareWithPicture(const std::vector<std::vector<Cell>>& rows) {
  std::ostringstream diff;
  // The picture's size from the pane: half blocks from the top-left corner.
  int columns = 0;
  while (!rows.empty() && columns < static_cast<int>(rows[0].size()) &&
         rows[0][columns].glyph == kUpperHalf) {
    ++columns;
  }
  int picture_rows = 0;
  while (picture_rows < static_cast<int>(rows.size()) && !rows[picture_rows].empty() &&
         rows[picture_rows][0].glyph == kUpperHalf) {
    ++picture_rows;
  }
  if (columns == 0 || picture_rows == 0) return "no picture";
  // As large as fits, keeping 4:3 with square half-block pixels.
  if (columns > kPaneColumns || picture_rows > kPaneRows ||
      std::abs(3 * columns - 8 * picture_rows) > 8 ||
      (picture_rows < kPaneRows && (picture_rows + 1) * 8 <= kPaneColumns * 3)) {
    diff << "picture of " << columns << " x " << picture_rows << " cells\n";
  }
  for (int r = 0; r < picture_rows; ++r) {
    if (static_cast<int>(rows[r].size()) < columns) {
      diff << "row " << r << " has " << rows[r].size() << " cells\n";
      continue;
    }
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = rows[r][c];
      const int x0 = c * kWidth / columns;
      const int x1 = (c + 1) * kWidth / columns;
      const int half_count = 2 * picture_rows;
      const std::set<int> upper =
          AllowedColours(x0, x1, 2 * r * kHeight / half_count, (2 * r + 1) * kHeight / half_count);
      const std::set<int> lower = AllowedColours(x0, x1, (2 * r + 1) * kHeight / half_count,
                                                 (2 * r + 2) * kHeight / half_count);
      // Where the input field may show anything, its text may be written too.
      if (upper.empty() || lower.empty()) continue;
      if (cell.glyph != kUpperHalf || (!upper.empty() && upper.count(cell.fg) == 0) ||
          (!lower.empty() && lower.count(cell.bg) == 0)) {
        diff << "cell " << c << "," << r << ": '" << cell.glyph << "' " << cell.fg << "/" << cell.bg
             << "\n";
      }
    }
  }
  return diff.str();
}

// ---- The test -------------------------------------------------------------------

class TerminalPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux > /dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    char dir_template[] = "/tmp/vorna-picture-XXXXXX";
    dir_ = mkdtemp(dir_template);
    socket_ = dir_ + "/socket";
    std::ofstream list(dir_ + "/picture.bas");
    for (const std::string& s : PictureStatements()) list << s << "\n";
    std::ofstream(dir_ + "/tmux.conf") << "set -g status off\n";
  }
  void TearDown() override {
    if (dir_.empty()) return;
    testing::StopTmux(socket_);
    Shell("rm -rf '" + dir_ + "'");
  }

  std::string Tmux(const std::string& args) { return testing::Tmux(socket_, args); }

  // Runs the list in a fresh pane; the shell records the modes around it
  // and prints a marker when the program has ended.
  void Start(const std::string& env) {
    const std::string script = "stty -g > " + dir_ + "/before; " + env + " VORNA_MACHINE=" + dir_ +
                               "/machine.img " + VORNA_BIN_DIR + "/vorna run " + dir_ +
                               "/picture.bas; echo \\$? > " + dir_ + "/status.tmp; stty -g > " +
                               dir_ + "/after; mv " + dir_ + "/status.tmp " + dir_ +
                               "/status; echo PROGRAM-ENDED; exec sleep 60";
    Tmux("-f " + dir_ + "/tmux.conf new-session -d -x " + std::to_string(kPaneColumns) + " -y " +
         std::to_string(kPaneRows) + " \"sh -c '" + script + "'\"");
  }

  std::string dir_;
  std::string socket_;
};

TEST_F(TerminalPictureTest, GraphicsScreenShowsAsHalfBlocksUntilTheProgramEnds) {
  struct Case {
    const char* name;
    const char* env;
  };
  const Case cases[] = {
      {"truecolour", "COLORTERM=truecolor"},
      {"16 colours", "COLORTERM="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.env);
    ASSERT_EQ(Tmux("display -p '#{pane_width}x#{pane_height}'"),
              std::to_string(kPaneColumns) + "x" + std::to_string(kPaneRows) + "\n");
    std::string diff;
    WaitUntil(
        [&] {
          diff = CompareWithPicture(ParseCapture(Tmux("capture-pane -p -e")));
          return diff.empty();
        },
        10000, 20);
    EXPECT_EQ(diff, "");

    Tmux("send-keys Enter");
    ASSERT_TRUE(WaitUntil([&] { return !Slurp(dir_ + "/status").empty(); }, 10000, 20));
    EXPECT_EQ(std::atoi(Slurp(dir_ + "/status").c_str()), 0);
    EXPECT_EQ(Slurp(dir_ + "/after"), Slurp(dir_ + "/before"));
    EXPECT_TRUE(WaitUntil(
        [&] { return Tmux("capture-pane -p").find("PROGRAM-ENDED") != std::string::npos; }, 10000,
        20));
    EXPECT_EQ(Tmux("display -p '#{cursor_flag},#{keypad_flag},#{alternate_on}'"), "1,0,0\n");
    testing::StopTmux(socket_);
    Shell("rm -f " + dir_ + "/status");
  }
}

}  // namespace
}  // namespace vorna::host
