// Presenting the machine's screen on the terminal: from the program's first
// change of the screen on, a frame after every 64 writes and before waits.
#include <cstring>

#include "platform/console/console_state.h"
#include "platform/console/recording.h"
#include "platform/console/terminal_port.h"
#include "platform/pc/machine.h"

namespace vorna::console::internal {

void PresentNow(bool now) {
  RecordFrame(now);
  auto& s = S();
  if (!s.presenting) {
    // A program that never changes the screen leaves the terminal alone.
    if (!s.on_terminal) return;
    if (now) Terminal().show_held_messages();
    if (!s.screen_changed && pc::PeekByte(pc::kVideoMode) == s.start_mode &&
        (s.start_frame.empty() ||
         std::memcmp(s.start_frame.data(), pc::image().frame, s.start_frame.size()) == 0)) {
      return;
    }
    if (!Terminal().start_presenting(1)) {
      s.on_terminal = false;
      return;
    }
    s.presenting = true;
  }
  host::Frame f;
  auto& im = pc::image();
  f.text = Text();
  f.graphics = GraphicsMode();
  f.pixels = im.frame;
  f.palette = im.palette;
  f.cursor_column = CursorColumn();
  f.cursor_row = CursorRow();
  f.cursor_visible = im.host.cursor_hidden == 0;
  Terminal().present(f, now);
  s.writes_since_present = 0;
}

void MaybePresent() {
  auto& s = S();
  if ((s.on_terminal || Recording()) && ++s.writes_since_present >= 64) PresentNow(false);
}

}  // namespace vorna::console::internal
