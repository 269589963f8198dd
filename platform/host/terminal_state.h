// The host terminal's state, shared by the files of the host's terminal
// side (presenter, tty modes and signal handlers, held messages): one
// HostTerminal reached through Term(), which a test can replace for a scope.
// Private to platform/host: nothing outside the folder includes it, tests
// aside.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

#include "platform/common/ring.h"
#include "platform/host/paint.h"
#include "platform/host/terminal.h"
#include "platform/host/terminfo.h"

namespace vorna::host::internal {

inline constexpr std::size_t kRestoreCapacity = 256;
inline constexpr int kGraphicsPixels = 640 * 480;
inline constexpr std::size_t kPendingCapacity = 256;

// A terminal device whose modes this process changed: the termios it had,
// and what is asked of it now (presenting: no echo, no line editing; raw:
// also no signals from keys, no flow control, no CR translation).
struct TtySlot {
  int fd = -1;
  dev_t device = 0;
  termios saved{};
  termios current{};
  bool presenting = false;
  bool raw = false;
  bool keypad_sent = false;
  std::atomic<bool> active{false};  // read by signal handlers
};

// The signals after which the terminal is restored before the process ends
// (or stops, for SIGTSTP).
inline constexpr int kRestoreSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGABRT,
                                          SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,  SIGXCPU,
                                          SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGTSTP};
inline constexpr int kSignalCount = sizeof kRestoreSignals / sizeof kRestoreSignals[0];

struct HostTerminal {
  TtySlot slots[2];
  int out_fd = -1;
  bool presenting = false;
  Capabilities caps;
  TerminalShape shape;
  PaintState paint;
  char buffer[kPaintCapacity] = {};
  std::timespec last_frame{};
  bool frame_sent = false;
  // The last presented frame's cursor, for the final placement.
  int cursor_column = 1;
  int cursor_row = 1;
  bool cursor_row_blank = true;
  // After a sixel picture the terminal's cursor, saved there (DECSC), is
  // where the text after the picture goes.
  bool cursor_saved = false;
  // Graphics frames: the picture last sent.
  bool graphics_shown = false;
  std::uint8_t graphics_pixels[kGraphicsPixels] = {};
  std::uint8_t graphics_palette[16] = {};
  // Decided at the first graphics frame, kept for the process.
  GraphicsOutput graphics_output = GraphicsOutput::kAsk;
  // Typed bytes read while waiting for the reply, for the key reader.
  Ring<std::uint8_t, kPendingCapacity> pending;
  // Restore strings, double-buffered so a handler always reads a whole one.
  char restore[2][kRestoreCapacity] = {};
  std::size_t restore_len[2] = {};
  std::atomic<int> restore_index{0};
  std::atomic<bool> resize_pending{false};
  std::atomic<bool> repaint_pending{false};
  struct sigaction previous[kSignalCount] = {};
  bool handlers_installed = false;
  struct sigaction previous_winch {};
  struct sigaction previous_cont {};
  bool exit_hook_registered = false;
  // Standard error held while the screen is (or may be) presented on the
  // same terminal: the frame would paint over it. `held_fd` is a memory file
  // standing in as fd 2, `real_stderr` the terminal; `shown` bytes of it
  // were already copied out, `wiped` once a frame cleared them away.
  std::atomic<int> held_fd{-1};
  int real_stderr = -1;
  off_t shown = 0;
  std::atomic<bool> wiped{false};
};

// The state in use. Signal handlers reach it too: the pointer behind it is
// a lock-free atomic.
HostTerminal& Term();

// A fresh HostTerminal in place until the end of the scope, then the
// previous one again.
class ScopedHostTerminal {
 public:
  ScopedHostTerminal();
  ~ScopedHostTerminal();
  ScopedHostTerminal(const ScopedHostTerminal&) = delete;
  ScopedHostTerminal& operator=(const ScopedHostTerminal&) = delete;

 private:
  std::unique_ptr<HostTerminal> state_;
  HostTerminal* previous_;
};

// Writes all of data, going on after EINTR and short writes; gives up on
// other errors. Async-signal-safe (terminal_state.cpp).
void WriteAll(int fd, const char* data, std::size_t size);

// The tty slots, signal handlers and exit hook (tty_modes.cpp).
TtySlot* SlotFor(int fd, bool create);
void ApplySlot(TtySlot& s);
void InstallHandlers();
void RemoveHandlers();
void RegisterExitHook();

// The bytes that bring the screen back, after every frame (presenter.cpp).
void PrepareRestore(HostTerminal& t);

// Puts the held messages from `from` on out and the real standard error back
// as fd 2. Async-signal-safe (held_messages.cpp).
void ReleaseHeld(off_t from);

}  // namespace vorna::host::internal
