// The presenter: frames of the machine's screen sent through the painter (or
// as a picture in graphics mode) to the terminal, at most one per refresh
// interval, and the bytes that bring the screen back afterwards.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host/paint.h"
#include "platform/host/render.h"
#include "platform/host/terminal.h"
#include "platform/host/terminal_state.h"
#include "platform/host/terminfo.h"

namespace vorna::host {
namespace internal {
namespace {

constexpr long kRefreshIntervalNs = 16'000'000;
// How long to wait for the device attributes reply: terminals answer at
// once; one that does not answer is taken as one without sixel.
constexpr int kReplyTimeoutMs = 100;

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

}  // namespace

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

namespace {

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
  for (std::size_t i = 0; i < n; ++i) {
    if (!t.pending.Push(bytes[i])) return;  // full: the rest is dropped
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
        t.shape.colours == ColourMode::kTrueColour ? ColourDepth::kTrueColour : ColourDepth::k16,
        frame.graphics_text);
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
}  // namespace internal

using namespace internal;

std::size_t ReadPending(std::uint8_t* out, std::size_t max) {
  HostTerminal& t = Term();
  std::size_t n = 0;
  while (n < max && !t.pending.empty()) out[n++] = t.pending.Pop();
  return n;
}

bool CanPresent(int fd) {
  if (Term().presenting) return true;
  if (!isatty(fd)) return false;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  Capabilities caps;
  ReadTerminfo(term, fd, caps);
  return caps.usable;
}

bool StartPresenting(int fd) {
  if (Term().presenting) return true;
  if (!CanPresent(fd)) return false;
  const char* term = std::getenv("TERM");
  Term().caps = Capabilities{};
  ReadTerminfo(term, fd, Term().caps);
  const char* colorterm = std::getenv("COLORTERM");
  const bool truecolour = Term().caps.truecolour ||
                          (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                    std::strcmp(colorterm, "24bit") == 0));
  TtySlot* slot = SlotFor(fd, true);
  if (slot == nullptr) return false;
  Term().out_fd = fd;
  Term().shape.colours = truecolour ? ColourMode::kTrueColour : ColourMode::kAnsi16;
  Term().shape.bottom_right_safe = Term().caps.xenl;
  ReadSize(Term());
  Term().cursor_column = 1;
  Term().cursor_row = 1;
  Term().cursor_saved = false;
  Term().cursor_row_blank = true;
  Term().frame_sent = false;
  Term().resize_pending.store(false);
  Term().repaint_pending.store(false);
  PrepareRestore(Term());
  PrepareRestore(Term());  // both buffers valid
  RegisterExitHook();
  HoldMessages(fd);
  InstallHandlers();
  Term().presenting = true;
  slot->presenting = true;
  ApplySlot(*slot);
  ClearTerminal(Term());
  return true;
}

bool Presenting() { return Term().presenting; }

void Present(const Frame& frame, bool now) {
  HostTerminal& t = Term();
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

void StopPresenting() {
  HostTerminal& t = Term();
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

}  // namespace vorna::host
