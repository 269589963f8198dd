// A child program on the console's screen: its output, filtered, written
// through the teletype as a DOS program writes through the video BIOS, and
// the keys typed ahead handed to it.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console/child_output.h"
#include "platform/console/console.h"
#include "platform/console/console_state.h"
#include "platform/console/terminal_port.h"

namespace vorna::console {

using namespace internal;

// ---- A child on the screen ---------------------------------------------------------------

namespace {

// The line a child of the suite is writing in its transcript. On its
// pseudo-terminal line ends arrive as CR LF and a prompt being typed at is
// written again after a CR; only finished lines go on, as they read.
struct ChildLine {
  std::string text;
  std::size_t column = 0;
};

void PassTranscript(ChildLine& line, std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\r') {
      line.column = 0;
    } else if (c == '\n') {
      // Blanks that wiped a longer text are no part of the row.
      line.text.erase(line.text.find_last_not_of(' ') + 1);
      line.text += '\n';
      std::fwrite(line.text.data(), 1, line.text.size(), stdout);
      line.text.clear();
      line.column = 0;
    } else {
      if (line.column < line.text.size()) {
        line.text[line.column] = c;
      } else {
        line.text += c;
      }
      ++line.column;
    }
  }
  std::fflush(stdout);
}

}  // namespace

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
  // A child that is a program of the suite writes on the machine itself
  // and moves the machine's cursor, which this console otherwise stores
  // through with every move. Once it has (the machine's cursor is not ours),
  // what it prints is its transcript of cells already on the screen: it
  // goes to this program's transcript as it is, not onto the screen again,
  // and the console takes the cursor where the child left it, as a PC has
  // one cursor.
  bool child_draws = false;
  ChildLine child_line;
  const auto take_machine_cursor = [&] {
    if (!s.own_cursor) return;
    if (BiosCursorColumn() == s.cursor_column && BiosCursorRow() == s.cursor_row) return;
    child_draws = true;
    s.cursor_column = BiosCursorColumn();
    s.cursor_row = BiosCursorRow();
  };
  const int status =
      Terminal().run_on_pty(argv, envp, keys, typed_ahead, [&](std::string_view bytes) {
        take_machine_cursor();
        if (child_draws) {
          if (s.transcript) PassTranscript(child_line, bytes);
          s.screen_changed = true;
          PresentNow(false);
          return;
        }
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
  take_machine_cursor();
  if (!child_line.text.empty()) {
    std::fwrite(child_line.text.data(), 1, child_line.text.size(), stdout);
    std::fflush(stdout);
  }
  s.direct_video = direct;
  PresentNow(true);
  return status;
}

}  // namespace vorna::console
