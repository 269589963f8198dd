// A child program on the console's screen: its output, filtered, written
// through the teletype as a DOS program writes through the video BIOS, and
// the keys typed ahead handed to it.
#include <string>
#include <string_view>

#include "platform/console/child_output.h"
#include "platform/console/console.h"
#include "platform/console/console_state.h"
#include "platform/console/terminal_port.h"

namespace vorna::console {

using namespace internal;

// ---- A child on the screen ---------------------------------------------------------------

int RunChild(char* const argv[], char* const envp[]) {
  auto& s = S();
  FlushTranscript();
  PresentNow(true);
  // The child writes as a DOS program does, through the video BIOS.
  const bool direct = s.direct_video;
  s.direct_video = false;
  ChildOutputFilter filter;
  std::string chars;
  const int keys = s.source == KeySource::kTerminal && !s.input_eof ? 0 : -1;
  // Keys typed ahead at the terminal are the child's, as the child on a PC
  // reads what waits in the BIOS buffer (extended keys have no byte form).
  std::string typed_ahead;
  if (keys >= 0) {
    FeedTerminalKeys();
    while (!s.kb.bios.empty()) {
      const std::uint8_t c = ReadKey();
      if (c == 0) {
        ReadKey();
      } else {
        typed_ahead += static_cast<char>(c);
      }
    }
    while (!s.kb.queued.empty()) {
      const host::KeyEvent k = Dequeue();
      if (k.ascii != 0) typed_ahead += static_cast<char>(k.ascii);
    }
  }
  const int status =
      Terminal().run_on_pty(argv, envp, keys, typed_ahead, [&](std::string_view bytes) {
        chars.clear();
        FilterChildOutput(filter, bytes, chars);
        for (const char c : chars) {
          if (c == '\t') {
            do {
              Output(' ');
            } while ((CursorColumn() - 1) % 8 != 0);
          } else {
            Output(c);
          }
        }
        FlushTranscript();
        PresentNow(false);
      });
  s.direct_video = direct;
  PresentNow(true);
  return status;
}

}  // namespace vorna::console
