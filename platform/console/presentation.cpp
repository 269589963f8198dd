// Presenting the machine's screen on the terminal: from the program's first
// act that needs the whole screen on (output before it goes out as lines),
// a frame after every 64 writes and before waits.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console/console_state.h"
#include "platform/console/recording.h"
#include "platform/console/terminal_port.h"
#include "platform/graphics/font.h"
#include "platform/graphics/text_cells.h"
#include "platform/pc/machine.h"

namespace vorna::console::internal {

void LeaveLines() {
  auto& s = S();
  if (!s.as_lines) return;
  s.as_lines = false;
  s.live_line = false;
  // The lines so far stay where they are; the first frame clears the terminal.
  EmitAllRows();
  std::fflush(stdout);
  s.transcript = false;
  s.screen_changed = true;
}

void PresentNow(bool now) {
  RecordFrame(now);
  auto& s = S();
  if (!s.presenting) {
    // A program that never changes the screen leaves the terminal alone.
    if (!s.on_terminal) return;
    if (now) Terminal().show_held_messages();
    // A picture drawn, or the video mode changed, by this program or another
    // on the machine.
    const bool redrawn =
        pc::PeekByte(pc::kVideoMode) != s.start_mode ||
        (!s.start_frame.empty() &&
         std::memcmp(s.start_frame.data(), pc::image().frame, s.start_frame.size()) != 0);
    if (redrawn) LeaveLines();
    if (s.as_lines || (!s.screen_changed && !redrawn)) return;
    if (!Terminal().start_presenting(s.present_fd)) {
      s.on_terminal = false;
      return;
    }
    s.presenting = true;
  }
  host::Frame f;
  auto& im = pc::image();
  f.text = Text();
  f.graphics = GraphicsMode();
  if (f.graphics) {
    // The text on the picture, for pictures too coarse to show its glyphs.
    std::string error;
    if (const graphics::Font* font = graphics::ConsoleFont(&error)) {
      graphics::ReadTextCells(*font, im.frame, s.graphics_text);
      f.graphics_text = s.graphics_text;
    }
  }
  f.pixels = im.frame;
  f.palette = im.palette;
  f.cursor_column = CursorColumn();
  f.cursor_row = CursorRow();
  f.cursor_visible = im.host.cursor_hidden == 0;
  Terminal().present(f, now);
  s.writes_since_present = 0;
}

}  // namespace vorna::console::internal
