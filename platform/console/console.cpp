// The console's set-up and shutdown: the one state object, the cursor as the
// image and the program hold it, choosing presentation or the transcript,
// and the console as the output of messages that end a program.
#include "platform/console/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/common/halt.h"
#include "platform/console/clock.h"
#include "platform/console/console_state.h"
#include "platform/console/recording.h"
#include "platform/console/terminal_port.h"
#include "platform/pc/machine.h"

namespace vorna::console {
namespace internal {

namespace {
ConsoleDevice g_default_console;
}
ConsoleDevice* g_console = &g_default_console;

// The cursor as the image holds it, kept inside the screen (the image is
// shared and its bytes are not trusted).
int BiosCursorColumn() { return std::min(pc::PeekByte(pc::kCursorPage0) + 1, pc::kTextColumns); }
int BiosCursorRow() { return std::min(pc::PeekByte(pc::kCursorRow) + 1, pc::kTextRows); }

namespace {

void StartRecordingFromEnvironment() {
  const char* path = std::getenv("VORNA_RECORD");
  if (path == nullptr || *path == '\0') return;
  const std::string file = path;
  // One program records: a SHELL child must not write over the file.
  unsetenv("VORNA_RECORD");
  if (std::string error; !StartRecording(file, &error)) {
    std::fprintf(stderr, "not recording: %s\n", error.c_str());
  }
}

void Setup(bool headless) {
  auto& s = S();
  s = ConsoleDevice{};
  s.initialized = true;
  s.headless = headless;
  // Messages that end a program (the graphics library's, a statement file
  // that changed under the run) are written on the console from its start.
  dos::SetMessageOutput(&WriteLine);
  if (!headless) {
    std::fflush(stdout);
    s.on_terminal = Terminal().is_terminal(1) && Terminal().can_present(1);
    s.typing_terminal = !Terminal().is_terminal(1) && Terminal().is_terminal(0) &&
                        Terminal().controlling_terminal != nullptr;
    // From here on a message on standard error (one the machine's start
    // may give) is not painted over by the first frame.
    if (s.on_terminal) Terminal().hold_messages(s.present_fd);
    ChooseTime(Terminal().is_terminal(0) || Terminal().is_terminal(1));
  }
  if (!headless) StartRecordingFromEnvironment();
  pc::image();
  s.cursor_column = BiosCursorColumn();
  s.cursor_row = BiosCursorRow();
  s.own_cursor = !headless;
  // A program's console starts in text mode: a graphics screen left by
  // another program goes back to 80-column colour text (cleared, cursor
  // home), so what this program writes to text memory is shown.
  if (!headless && GraphicsMode()) TextMode();
  const std::uint8_t* cell =
      Text() + ((CursorRow() - 1) * pc::kTextColumns + (CursorColumn() - 1)) * 2;
  s.attr = static_cast<std::uint8_t>(cell[1] & 0x7F);
  s.norm_attr = s.attr;
  if (!headless) {
    if (s.on_terminal) {
      s.start_mode = pc::PeekByte(pc::kVideoMode);
      if (GraphicsMode()) {
        s.start_frame.assign(pc::image().frame, pc::image().frame + sizeof pc::image().frame);
      }
      // Lines at the shell's cursor until the program needs the whole
      // screen (on standard output; a pipe gets its transcript anyway).
      s.as_lines = s.present_fd == 1;
      s.live_line = s.as_lines;
    } else {
      // Not a terminal, or one that cannot show the screen (TERM=dumb):
      // the plain-text transcript of the rows written; on a dumb terminal
      // the line being typed is written again as it changes.
      s.live_line = Terminal().is_terminal(1);
    }
    s.transcript = true;
    ResetOwn(0x07);
    dos::AtProgramEnd(&Shutdown);
  }
  InitKeyboard();
}

}  // namespace

// Output to a pipe or file, keys from the terminal (`vorna run x.bas | tee
// log`): from the first wait for a key, the person sees the screen (or, on
// a dumb terminal, the transcript) on the terminal while the transcript
// goes on down the pipe. A program that reads no key (`popstore >
// /dev/null`) leaves the terminal alone.
void TakeTypingTerminal() {
  auto& s = S();
  if (!s.typing_terminal) return;
  s.typing_terminal = false;
  const int tty = Terminal().controlling_terminal();
  if (tty < 0) return;
  if (Terminal().can_present(tty)) {
    s.on_terminal = true;
    s.present_fd = tty;
    s.screen_changed = true;
    Terminal().hold_messages(tty);
  } else {
    s.echo_fd = tty;
  }
}

}  // namespace internal

using namespace internal;

void Init() {
  if (S().initialized && !S().headless) return;
  Setup(false);
}

void InitHeadless() { Setup(true); }

ScopedConsole::ScopedConsole()
    : own_(std::make_unique<ConsoleDevice>()), previous_(internal::g_console) {
  internal::g_console = own_.get();
}
ScopedConsole::~ScopedConsole() { internal::g_console = previous_; }

bool ShowingScreen() { return S().presenting; }

void Shutdown() {
  auto& s = S();
  if (!s.initialized) return;
  NoSound();
  if (s.transcript) {
    EmitAllRows();
    std::fflush(stdout);
  }
  PresentNow(true);
  StopRecording();
  if (s.presenting) {
    Terminal().stop_presenting();
    s.presenting = false;
  }
  Terminal().release_messages();
  if (s.source == KeySource::kTerminal) Terminal().leave_raw_mode();
  s.initialized = false;
}

}  // namespace vorna::console
