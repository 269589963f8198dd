// The host terminal: capabilities from terminfo, the tty modes, frames sent
// through the painter, and the way back to the terminal's own modes on every
// exit path (normal end, run-time error, signals).
//
// Signal safety: everything a handler needs (the saved termios and the byte
// string that restores the screen) is prepared beforehand; handlers only
// write() and tcsetattr(), both async-signal-safe, and re-raise the signal
// with its default action.
#include "platform/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host/cp437.h"
#include "platform/host/paint.h"
#include "platform/host/render.h"
#include "platform/host/terminfo.h"

namespace vorna::host {
namespace {

constexpr long kRefreshIntervalNs = 16'000'000;
constexpr std::size_t kRestoreCapacity = 256;
constexpr int kGraphicsPixels = 640 * 480;
// How long to wait for the device attributes reply: terminals answer at
// once; one that does not answer is taken as one without sixel.
constexpr int kReplyTimeoutMs = 100;
constexpr std::size_t kPendingCapacity = 256;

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
constexpr int kRestoreSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGABRT,
                                   SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,  SIGXCPU,
                                   SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGTSTP};
constexpr int kSignalCount = sizeof kRestoreSignals / sizeof kRestoreSignals[0];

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
  std::uint8_t pending[kPendingCapacity] = {};
  std::size_t pending_len = 0;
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

HostTerminal g_term;
char g_signal_stack[64 * 1024];

// ---- Small helpers ---------------------------------------------------------

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void Append(char* out, std::size_t& len, std::size_t capacity, const char* s) {
  while (*s && len + 1 < capacity) out[len++] = *s++;
}

void AppendNumber(char* out, std::size_t& len, std::size_t capacity, int n) {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < sizeof digits);
  while (count > 0 && len + 1 < capacity) out[len++] = digits[--count];
}

long ElapsedNs(const std::timespec& since, const std::timespec& now) {
  return (now.tv_sec - since.tv_sec) * 1'000'000'000L + (now.tv_nsec - since.tv_nsec);
}

void ReadSize(HostTerminal& t) {
  winsize ws{};
  int columns = t.caps.columns > 0 ? t.caps.columns : kScreenColumns;
  int rows = t.caps.rows > 0 ? t.caps.rows : kScreenRows;
  if (ioctl(t.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
  }
  t.shape.columns = columns;
  t.shape.rows = rows;
}

// ---- tty modes ---------------------------------------------------------------

TtySlot* SlotFor(int fd, bool create) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return nullptr;
  for (TtySlot& s : g_term.slots) {
    if (s.active.load() && s.device == st.st_rdev) return &s;
  }
  if (!create) return nullptr;
  for (TtySlot& s : g_term.slots) {
    if (s.active.load()) continue;
    if (tcgetattr(fd, &s.saved) != 0) return nullptr;
    s.fd = fd;
    s.device = st.st_rdev;
    s.presenting = false;
    s.raw = false;
    s.keypad_sent = false;
    s.current = s.saved;
    s.active.store(true);
    return &s;
  }
  return nullptr;
}

// Sets the slot's device to what its flags ask; releases it when nothing is.
void ApplySlot(TtySlot& s) {
  if (!s.presenting && !s.raw) {
    s.active.store(false);
    if (s.keypad_sent) WriteAll(s.fd, g_term.caps.keypad_off, std::strlen(g_term.caps.keypad_off));
    tcsetattr(s.fd, TCSADRAIN, &s.saved);
    return;
  }
  termios t = s.saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  if (s.raw) {
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
  }
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  s.current = t;
  tcsetattr(s.fd, TCSADRAIN, &t);
  if (!s.keypad_sent) {
    // Application keypad mode tells keypad "+" from "+".
    WriteAll(s.fd, g_term.caps.keypad_on, std::strlen(g_term.caps.keypad_on));
    s.keypad_sent = true;
  }
}

// ---- Restoring -------------------------------------------------------------

// Builds the bytes that bring the screen back: CAN ends any sequence a
// signal cut short, attributes reset, keypad and cursor normal, the cursor
// at the machine's cursor and, unless it stands at the start of a blank
// row, a line end so the shell prompt comes after it.
void PrepareRestore(HostTerminal& t) {
  const int next = 1 - t.restore_index.load();
  char* out = t.restore[next];
  std::size_t len = 0;
  Append(out, len, kRestoreCapacity, "\x18\x1b[0m");
  Append(out, len, kRestoreCapacity, t.caps.keypad_off);
  Append(out, len, kRestoreCapacity, t.caps.cursor_normal);
  if (t.cursor_saved) {
    Append(out, len, kRestoreCapacity,
           "\x1b"
           "8\r\n");
    t.restore_len[next] = len;
    t.restore_index.store(next);
    return;
  }
  const int rows = t.shape.rows;
  const int columns = t.shape.columns < kScreenColumns ? t.shape.columns : kScreenColumns;
  int row = t.cursor_row;
  int column = t.cursor_column;
  bool line_end = !(column == 1 && t.cursor_row_blank);
  if (row > rows) {  // below the part of the screen the terminal shows
    row = rows;
    column = 1;
    line_end = true;
  }
  if (column > columns) column = columns;
  if (row < 1) row = 1;
  if (column < 1) column = 1;
  Append(out, len, kRestoreCapacity, "\x1b[");
  AppendNumber(out, len, kRestoreCapacity, row);
  Append(out, len, kRestoreCapacity, ";");
  AppendNumber(out, len, kRestoreCapacity, column);
  Append(out, len, kRestoreCapacity, "H");
  if (line_end) Append(out, len, kRestoreCapacity, "\r\n");
  t.restore_len[next] = len;
  t.restore_index.store(next);
}

// Copies the held messages from `from` on to the real standard error and
// puts it back as fd 2. Async-signal-safe.
void ReleaseHeld(off_t from) {
  const int held = g_term.held_fd.exchange(-1);
  if (held < 0) return;
  char buf[512];
  for (;;) {
    const ssize_t n = pread(held, buf, sizeof buf, from);
    if (n <= 0) break;
    WriteAll(g_term.real_stderr, buf, static_cast<std::size_t>(n));
    from += n;
  }
  dup2(g_term.real_stderr, 2);
  close(g_term.real_stderr);
  close(held);
  g_term.real_stderr = -1;
}

// Async-signal-safe: the screen, keypad and modes of every touched device,
// then the messages held meanwhile.
void RestoreFromHandler() {
  if (g_term.presenting) {
    const int i = g_term.restore_index.load();
    WriteAll(g_term.out_fd, g_term.restore[i], g_term.restore_len[i]);
  }
  ReleaseHeld(g_term.wiped.load() ? 0 : g_term.shown);
  for (TtySlot& s : g_term.slots) {
    if (!s.active.load()) continue;
    if (!g_term.presenting && s.keypad_sent) {
      WriteAll(s.fd, g_term.caps.keypad_off, std::strlen(g_term.caps.keypad_off));
    }
    tcsetattr(s.fd, TCSANOW, &s.saved);
  }
}

void OnContinue(int);

void OnFatalSignal(int sig) {
  const int saved_errno = errno;
  RestoreFromHandler();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (sig == SIGTSTP) {
    // Stop as asked; OnContinue takes the modes back.
    g_term.repaint_pending.store(true);
  }
  // Blocked while this handler runs: delivered with the default action on
  // return (a fault re-executes and faults again).
  raise(sig);
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK;
  sigaction(SIGTSTP, &sa, nullptr);
  for (TtySlot& s : g_term.slots) {
    if (!s.active.load()) continue;
    tcsetattr(s.fd, TCSANOW, &s.current);
    if (s.keypad_sent) WriteAll(s.fd, g_term.caps.keypad_on, std::strlen(g_term.caps.keypad_on));
  }
  g_term.repaint_pending.store(true);
  errno = saved_errno;
}

void OnResize(int) { g_term.resize_pending.store(true); }

void InstallHandlers() {
  if (g_term.handlers_installed) return;
  stack_t ss{};
  stack_t old{};
  if (sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_DISABLE)) {
    ss.ss_sp = g_signal_stack;
    ss.ss_size = sizeof g_signal_stack;
    sigaltstack(&ss, nullptr);
  }
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    sigaction(kRestoreSignals[i], nullptr, &g_term.previous[i]);
    // A signal the process was started ignoring (nohup) stays ignored.
    if (g_term.previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kRestoreSignals[i], &sa, nullptr);
  }
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &g_term.previous_winch);
  struct sigaction cont {};
  cont.sa_handler = OnContinue;
  sigemptyset(&cont.sa_mask);
  cont.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &cont, &g_term.previous_cont);
  g_term.handlers_installed = true;
}

void RemoveHandlers() {
  if (!g_term.handlers_installed) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_term.previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kRestoreSignals[i], &g_term.previous[i], nullptr);
  }
  sigaction(SIGWINCH, &g_term.previous_winch, nullptr);
  sigaction(SIGCONT, &g_term.previous_cont, nullptr);
  g_term.handlers_installed = false;
}

void AtExit() {
  StopPresenting();
  LeaveRawMode();
  ReleaseMessages();
}

void RegisterExitHook() {
  if (g_term.exit_hook_registered) return;
  std::atexit(AtExit);
  g_term.exit_hook_registered = true;
}

// ---- Frames --------------------------------------------------------------------

// Clears the terminal in its default colours and forgets what it showed.
void ClearTerminal(HostTerminal& t) {
  static constexpr char kClear[] = "\x1b[0m\x1b[H\x1b[2J";
  WriteAll(t.out_fd, kClear, sizeof kClear - 1);
  t.wiped.store(true);
  InvalidatePaint(t.paint);
  t.graphics_shown = false;
}

void KeepPending(HostTerminal& t, const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n && t.pending_len < kPendingCapacity; ++i) {
    t.pending[t.pending_len++] = bytes[i];
  }
}

// Asks the terminal for its primary device attributes and waits briefly for
// the reply. Only when standard input is the same terminal, where the reply
// arrives; other bytes read meanwhile are kept for the key reader.
bool TerminalOffersSixel(HostTerminal& t) {
  struct stat in {};
  struct stat out {};
  if (!isatty(0) || fstat(0, &in) != 0 || fstat(t.out_fd, &out) != 0 || in.st_rdev != out.st_rdev) {
    return false;
  }
  static constexpr char kAsk[] = "\x1b[c";
  WriteAll(t.out_fd, kAsk, sizeof kAsk - 1);
  std::uint8_t bytes[kPendingCapacity];
  std::size_t len = 0;
  DeviceAttributes reply;
  std::timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (len < sizeof bytes) {
    std::timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long left_ms = kReplyTimeoutMs - ElapsedNs(start, now) / 1'000'000;
    if (left_ms <= 0) break;
    pollfd p{0, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left_ms));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    const ssize_t n = ::read(0, bytes + len, sizeof bytes - len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    len += static_cast<std::size_t>(n);
    reply = FindDeviceAttributes(bytes, len);
    if (reply.found) break;
  }
  if (!reply.found) {
    KeepPending(t, bytes, len);
    return false;
  }
  KeepPending(t, bytes, reply.begin);
  KeepPending(t, bytes + reply.end, len - reply.end);
  return reply.sixel;
}

void PresentGraphics(HostTerminal& t, const Frame& frame) {
  if (frame.pixels == nullptr || frame.palette == nullptr) return;
  if (t.graphics_shown &&
      std::memcmp(t.graphics_pixels, frame.pixels, sizeof t.graphics_pixels) == 0 &&
      std::memcmp(t.graphics_palette, frame.palette, sizeof t.graphics_palette) == 0) {
    return;
  }
  if (t.graphics_output == GraphicsOutput::kAsk) {
    t.graphics_output = GraphicsOutputFromEnv(std::getenv("VORNA_GRAPHICS"));
    if (t.graphics_output == GraphicsOutput::kAsk) {
      t.graphics_output =
          TerminalOffersSixel(t) ? GraphicsOutput::kSixel : GraphicsOutput::kHalfBlocks;
    }
  }
  std::string picture;
  if (t.graphics_output == GraphicsOutput::kSixel) {
    // One screen pixel per sixel pixel, from the top-left corner.
    picture = "\x1b[H" + RenderSixel(frame.pixels, frame.palette) +
              "\x1b"
              "7";
  } else {
    picture = RenderHalfBlocks(
        frame.pixels, frame.palette, t.shape.columns, t.shape.rows,
        t.shape.colours == ColourMode::kTrueColour ? ColourDepth::kTrueColour : ColourDepth::k16);
  }
  static constexpr char kHideCursor[] = "\x1b[?25l";
  WriteAll(t.out_fd, kHideCursor, sizeof kHideCursor - 1);
  WriteAll(t.out_fd, picture.data(), picture.size());
  std::memcpy(t.graphics_pixels, frame.pixels, sizeof t.graphics_pixels);
  std::memcpy(t.graphics_palette, frame.palette, sizeof t.graphics_palette);
  t.graphics_shown = true;
  // The shell prompt comes below the picture, not inside it.
  t.cursor_saved = t.graphics_output == GraphicsOutput::kSixel;
  t.cursor_row = HalfBlockRows(t.shape.columns, t.shape.rows);
  t.cursor_column = 1;
  t.cursor_row_blank = false;
  PrepareRestore(t);
}

bool RowBlank(const std::uint8_t* text, int row, int from_column) {
  if (row < 1 || row > kScreenRows) return true;
  for (int c = from_column < 1 ? 1 : from_column; c <= kScreenColumns; ++c) {
    const std::uint8_t ch = text[((row - 1) * kScreenColumns + (c - 1)) * 2];
    if (ch != ' ' && ch != 0 && ch != 0xFF) return false;
  }
  return true;
}

}  // namespace

// The same table as Cp437Utf8, for callers that know only this header (the
// console's transcript).
const char* Cp437ToUtf8(std::uint8_t c) { return Cp437Utf8(c); }

std::size_t ReadPending(std::uint8_t* out, std::size_t max) {
  HostTerminal& t = g_term;
  const std::size_t n = t.pending_len < max ? t.pending_len : max;
  std::memcpy(out, t.pending, n);
  std::memmove(t.pending, t.pending + n, t.pending_len - n);
  t.pending_len -= n;
  return n;
}

bool CanPresent(int fd) {
  if (g_term.presenting) return true;
  if (!isatty(fd)) return false;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  Capabilities caps;
  ReadTerminfo(term, fd, caps);
  return caps.usable;
}

bool StartPresenting(int fd) {
  if (g_term.presenting) return true;
  if (!CanPresent(fd)) return false;
  const char* term = std::getenv("TERM");
  g_term.caps = Capabilities{};
  ReadTerminfo(term, fd, g_term.caps);
  const char* colorterm = std::getenv("COLORTERM");
  const bool truecolour = g_term.caps.truecolour ||
                          (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                    std::strcmp(colorterm, "24bit") == 0));
  TtySlot* slot = SlotFor(fd, true);
  if (slot == nullptr) return false;
  g_term.out_fd = fd;
  g_term.shape.colours = truecolour ? ColourMode::kTrueColour : ColourMode::kAnsi16;
  g_term.shape.bottom_right_safe = g_term.caps.xenl;
  ReadSize(g_term);
  g_term.cursor_column = 1;
  g_term.cursor_row = 1;
  g_term.cursor_saved = false;
  g_term.cursor_row_blank = true;
  g_term.frame_sent = false;
  g_term.resize_pending.store(false);
  g_term.repaint_pending.store(false);
  PrepareRestore(g_term);
  PrepareRestore(g_term);  // both buffers valid
  RegisterExitHook();
  HoldMessages(fd);
  InstallHandlers();
  g_term.presenting = true;
  slot->presenting = true;
  ApplySlot(*slot);
  ClearTerminal(g_term);
  return true;
}

bool Presenting() { return g_term.presenting; }

void Present(const Frame& frame, bool now) {
  HostTerminal& t = g_term;
  if (!t.presenting) return;
  std::timespec clock{};
  clock_gettime(CLOCK_MONOTONIC, &clock);
  if (!now && t.frame_sent && ElapsedNs(t.last_frame, clock) < kRefreshIntervalNs) return;
  if (t.resize_pending.exchange(false)) {
    ReadSize(t);
    ClearTerminal(t);
  }
  if (t.repaint_pending.exchange(false)) ClearTerminal(t);
  if (frame.graphics) {
    if (!t.graphics_shown) ClearTerminal(t);
    PresentGraphics(t, frame);
  } else if (frame.text != nullptr) {
    if (t.graphics_shown) ClearTerminal(t);
    const std::size_t n =
        PaintText(t.paint, t.shape, frame.text, frame.cursor_column, frame.cursor_row,
                  frame.cursor_visible, t.buffer, sizeof t.buffer);
    if (n == 0 && t.frame_sent) return;
    WriteAll(t.out_fd, t.buffer, n);
    t.cursor_saved = false;
    t.cursor_column = frame.cursor_column;
    t.cursor_row = frame.cursor_row;
    t.cursor_row_blank = RowBlank(frame.text, frame.cursor_row, frame.cursor_column);
    PrepareRestore(t);
  }
  t.last_frame = clock;
  t.frame_sent = true;
}

void HoldMessages(int out_fd) {
  HostTerminal& t = g_term;
  if (t.held_fd.load() >= 0) return;
  struct stat err {};
  struct stat out {};
  if (!isatty(2) || fstat(2, &err) != 0 || fstat(out_fd, &out) != 0 || err.st_rdev != out.st_rdev) {
    return;
  }
  const int held = memfd_create("vorna-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  t.real_stderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (t.real_stderr < 0 || dup2(held, 2) < 0) {
    if (t.real_stderr >= 0) close(t.real_stderr);
    close(held);
    t.real_stderr = -1;
    return;
  }
  t.shown = 0;
  t.wiped.store(false);
  t.held_fd.store(held);
  RegisterExitHook();
  InstallHandlers();
}

void ShowHeldMessages() {
  HostTerminal& t = g_term;
  const int held = t.held_fd.load();
  if (held < 0 || t.presenting) return;
  char buf[512];
  for (;;) {
    const ssize_t n = pread(held, buf, sizeof buf, t.shown);
    if (n <= 0) break;
    WriteAll(t.real_stderr, buf, static_cast<std::size_t>(n));
    t.shown += n;
  }
}

int RealStderr() {
  const int real = g_term.real_stderr;
  return g_term.held_fd.load() >= 0 && real >= 0 ? real : 2;
}

void ReleaseMessages() {
  if (g_term.presenting) return;
  ReleaseHeld(g_term.wiped.load() ? 0 : g_term.shown);
}

void StopPresenting() {
  HostTerminal& t = g_term;
  if (!t.presenting) return;
  const int i = t.restore_index.load();
  WriteAll(t.out_fd, t.restore[i] + 1, t.restore_len[i] - 1);  // no CAN needed here
  t.presenting = false;
  // Messages written while the screen was shown (or cleared away by it)
  // come below it.
  ReleaseMessages();
  if (TtySlot* slot = SlotFor(t.out_fd, false)) {
    slot->presenting = false;
    slot->keypad_sent = slot->raw && slot->keypad_sent;  // rmkx went with the restore bytes
    if (!slot->raw) slot->keypad_sent = false;
    ApplySlot(*slot);
  }
  bool any_active = false;
  for (const TtySlot& s : t.slots) any_active = any_active || s.active.load();
  if (!any_active) RemoveHandlers();
}

bool EnterRawMode(int fd) {
  if (!isatty(fd)) return false;
  TtySlot* slot = SlotFor(fd, true);
  if (slot == nullptr) return false;
  if (!g_term.presenting) {
    const char* term = std::getenv("TERM");
    if (term != nullptr && *term != '\0') ReadTerminfo(term, fd, g_term.caps);
  }
  slot->raw = true;
  ApplySlot(*slot);
  RegisterExitHook();
  InstallHandlers();
  return true;
}

void LeaveRawMode() {
  for (TtySlot& s : g_term.slots) {
    if (!s.active.load() || !s.raw) continue;
    s.raw = false;
    ApplySlot(s);
  }
  bool any_active = false;
  for (const TtySlot& s : g_term.slots) any_active = any_active || s.active.load();
  if (!any_active && !g_term.presenting) RemoveHandlers();
}

}  // namespace vorna::host
