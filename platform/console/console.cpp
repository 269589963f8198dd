// The console library over the shared machine: output through the video
// BIOS or straight into text memory, the cursor in the BIOS data area, keys
// through the keyboard interrupt into a key buffer, the speaker and delays,
// and presentation (terminal or plain-text transcript).
#include "platform/console/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/common/halt.h"
#include "platform/graphics/graphics.h"
#include "platform/host/keys.h"
#include "platform/host/speaker.h"
#include "platform/host/terminal.h"
#include "platform/pc/busy.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace vorna::console {
namespace {

using Clock = std::chrono::steady_clock;

enum class KeySource : std::uint8_t { kQueue, kTerminal, kPipe };

struct KeyBuffer {
  // The BIOS key buffer: keys that passed the keyboard interrupt.
  host::KeyEvent keys[64] = {};
  int head = 0;
  int count = 0;
  // Keys decoded from piped input but not yet "typed".
  host::KeyEvent typed[256] = {};
  int typed_head = 0;
  int typed_count = 0;
  std::uint8_t pending_scan = 0;  // second half of an extended key
  bool has_pending_scan = false;
};

struct ConsoleState {
  bool initialized = false;
  bool headless = false;
  bool presenting = false;
  bool transcript = false;
  std::uint8_t attr = 0x07;
  std::uint8_t norm_attr = 0x07;
  bool direct_video = true;
  bool break_check = true;
  KeySource source = KeySource::kQueue;
  bool input_eof = false;
  host::KeyDecoder decoder;
  KeyBuffer kb;
  // Transcript: the rows as last written out (characters and attributes),
  // and the rows this program wrote characters to since.
  std::uint8_t shadow[pc::kTextBytes] = {};
  bool row_written[pc::kTextRows] = {};
  // Terminal polling without a system call per KeyPressed: the coarse clock
  // (read from the vDSO) decides when the terminal is asked again.
  std::int64_t next_poll_ns = 0;
  unsigned writes_since_present = 0;
  // Speaker: the tone sounding and the virtual time it has sounded.
  int tone_hz = 0;
  long tone_ms = 0;
  bool tone_on = false;
};

ConsoleState& S() {
  static ConsoleState s;
  return s;
}

std::uint8_t* Text() { return pc::TextMemory(); }
int CursorColumn() { return pc::PeekByte(pc::kCursorPage0) + 1; }
int CursorRow() { return pc::PeekByte(pc::kCursorRow) + 1; }
bool GraphicsMode() { return pc::PeekByte(pc::kVideoMode) == pc::kVideoModeGraphics; }

// ---- Transcript -----------------------------------------------------------

void EmitRow(int row) {
  auto& s = S();
  if (!s.transcript || row < 1 || row > pc::kTextRows) return;
  const int base = (row - 1) * pc::kTextColumns * 2;
  // A row counts when the program wrote to it, or when its cells changed by
  // direct stores into text memory.
  if (!s.row_written[row - 1] &&
      std::memcmp(s.shadow + base, Text() + base, pc::kTextColumns * 2) == 0) {
    return;
  }
  s.row_written[row - 1] = false;
  std::memcpy(s.shadow + base, Text() + base, pc::kTextColumns * 2);
  int end = pc::kTextColumns;
  while (end > 0 &&
         (s.shadow[base + (end - 1) * 2] == ' ' || s.shadow[base + (end - 1) * 2] == 0)) {
    --end;
  }
  std::string line;
  for (int c = 0; c < end; ++c) {
    const std::uint8_t ch = s.shadow[base + c * 2];
    line += ch == 0 ? " " : host::Cp437ToUtf8(ch);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Every cursor change passes here so that the transcript sees the cursor
// leave a row.
void SetCursor(int column, int row) {
  const int old_row = CursorRow();
  if (row != old_row) EmitRow(old_row);
  pc::PokeByte(pc::kCursorPage0, static_cast<std::uint8_t>(column - 1));
  pc::PokeByte(pc::kCursorRow, static_cast<std::uint8_t>(row - 1));
}

// ---- Presentation ------------------------------------------------------------

void PresentNow(bool now) {
  auto& s = S();
  if (!s.presenting) return;
  host::Frame f;
  auto& im = pc::image();
  f.text = Text();
  f.graphics = GraphicsMode();
  f.pixels = im.frame;
  f.palette = im.palette;
  f.cursor_column = CursorColumn();
  f.cursor_row = CursorRow();
  f.cursor_visible = im.host.cursor_hidden == 0;
  host::Present(f, now);
  s.writes_since_present = 0;
}

void MaybePresent() {
  auto& s = S();
  if (s.presenting && ++s.writes_since_present >= 64) PresentNow(false);
}

// ---- Screen cells -------------------------------------------------------------

void ScrollUp() {
  auto& s = S();
  if (GraphicsMode()) {
    graphics::ScrollTextRows();
    return;
  }
  std::uint8_t* t = Text();
  constexpr int kRow = pc::kTextColumns * 2;
  std::memmove(t, t + kRow, pc::kTextBytes - kRow);
  for (int i = pc::kTextBytes - kRow; i < pc::kTextBytes; i += 2) {
    t[i] = ' ';
    t[i + 1] = s.attr;
  }
  if (s.transcript) {
    std::memmove(s.shadow, s.shadow + kRow, pc::kTextBytes - kRow);
    std::memcpy(s.shadow + pc::kTextBytes - kRow, t + pc::kTextBytes - kRow, kRow);
    std::memmove(s.row_written, s.row_written + 1, pc::kTextRows - 1);
    s.row_written[pc::kTextRows - 1] = false;
  }
}

void LineFeed() {
  const int row = CursorRow();
  if (row < pc::kTextRows) {
    SetCursor(CursorColumn(), row + 1);
  } else {
    EmitRow(row);
    ScrollUp();
  }
}

void PutCell(char c) {
  auto& s = S();
  const int col = CursorColumn();
  const int row = CursorRow();
  s.row_written[row - 1] = true;
  if (!s.direct_video && GraphicsMode()) {
    graphics::DrawTextCell(col, row, static_cast<std::uint8_t>(c), s.attr & 0x0F);
  } else {
    std::uint8_t* cell = Text() + ((row - 1) * pc::kTextColumns + (col - 1)) * 2;
    cell[0] = static_cast<std::uint8_t>(c);
    cell[1] = s.attr;
  }
}

void Output(char c) {
  switch (c) {
    case '\r':
      SetCursor(1, CursorRow());
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      if (CursorColumn() > 1) SetCursor(CursorColumn() - 1, CursorRow());
      return;
    case '\a':
      return;  // the bell: no screen effect
    default:
      break;
  }
  PutCell(c);
  if (CursorColumn() < pc::kTextColumns) {
    pc::PokeByte(pc::kCursorPage0, static_cast<std::uint8_t>(CursorColumn()));
  } else {
    SetCursor(1, CursorRow());
    LineFeed();
  }
}

// ---- Keys -----------------------------------------------------------------------

void Buffer(const host::KeyEvent& k) {
  auto& kb = S().kb;
  if (kb.count == 64) return;  // a full BIOS buffer drops the key
  kb.keys[(kb.head + kb.count) % 64] = k;
  ++kb.count;
}

// A key typed: shift byte in step, press (and release) through the keyboard
// interrupt, then into the BIOS buffer unless a hook consumed it.
void Type(const host::KeyEvent& k) {
  auto& s = S();
  pc::StoreByteAtomic(pc::kShiftState, k.shift);
  const bool pass = pc::KeyboardInterrupt(k.scan, k.ascii, false);
  pc::StoreByteAtomic(pc::kShiftState, 0);
  pc::KeyboardInterrupt(static_cast<std::uint8_t>(k.scan | 0x80), 0, true);
  if (!pass) return;
  if (k.ascii == 3 && s.break_check) {
    WriteLine("^C");
    dos::Terminate(255);
  }
  Buffer(k);
}

void Decoded(const host::KeyEvent* keys, std::size_t n, bool type_now) {
  auto& kb = S().kb;
  for (std::size_t i = 0; i < n; ++i) {
    if (type_now) {
      Type(keys[i]);
    } else if (kb.typed_count < 256) {
      kb.typed[(kb.typed_head + kb.typed_count) % 256] = keys[i];
      ++kb.typed_count;
    }
  }
}

// Reads what stdin holds (waiting up to timeout_ms); returns false at EOF.
bool ReadInput(int timeout_ms, bool type_now) {
  auto& s = S();
  if (s.input_eof) return false;
  // Keys the presenter read while it waited for the terminal's answer.
  if (std::uint8_t early[64]; const std::size_t m = host::ReadPending(early, sizeof early)) {
    host::KeyEvent early_keys[64 + 64];
    Decoded(early_keys, host::DecodeKeys(s.decoder, early, m, early_keys, 128), type_now);
    return true;
  }
  pollfd p{0, POLLIN, 0};
  const int r = poll(&p, 1, timeout_ms);
  host::KeyEvent keys[64 + 64];  // the decoder may give one key per byte, plus pending ones
  if (r <= 0) {
    if (r == 0 && host::HasPending(s.decoder)) {
      Decoded(keys, host::FlushKeys(s.decoder, keys, 128), type_now);
    }
    return true;
  }
  std::uint8_t bytes[64];
  const ssize_t n = read(0, bytes, sizeof bytes);
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return true;
    s.input_eof = true;
    Decoded(keys, host::FlushKeys(s.decoder, keys, 128), type_now);
    return false;
  }
  Decoded(keys, host::DecodeKeys(s.decoder, bytes, static_cast<std::size_t>(n), keys, 128),
          type_now);
  if (host::HasPending(s.decoder)) {
    // An escape sequence cut by the read: wait the escape timeout for the rest.
    ReadInput(host::kEscapeTimeoutMs, type_now);
  }
  return true;
}

// Piped input: one key becomes typed, as a person would type it.
bool ReleaseTypedKey(bool block) {
  auto& kb = S().kb;
  while (kb.typed_count == 0) {
    if (!ReadInput(block ? -1 : 0, false)) break;
    if (!block) break;
  }
  if (kb.typed_count == 0) return false;
  const host::KeyEvent k = kb.typed[kb.typed_head];
  kb.typed_head = (kb.typed_head + 1) % 256;
  --kb.typed_count;
  Type(k);
  return true;
}

// True when no key will ever come: piped input used up, or no keys queued
// for a headless console.
bool InputExhausted() {
  const auto& s = S();
  switch (s.source) {
    case KeySource::kQueue:
      return true;
    case KeySource::kPipe:
      return s.input_eof && s.kb.typed_count == 0 && !host::HasPending(s.decoder);
    case KeySource::kTerminal:
      return false;
  }
  return false;
}

void InitKeyboard() {
  auto& s = S();
  s.kb = KeyBuffer{};
  s.decoder = host::KeyDecoder{};
  host::ConfigureKeyDecoder(s.decoder, std::getenv("TERM"));
  s.input_eof = false;
  if (s.headless) {
    s.source = KeySource::kQueue;
  } else if (isatty(0)) {
    s.source = KeySource::kTerminal;
    host::EnterRawMode(0);
  } else {
    s.source = KeySource::kPipe;
  }
}

void StopTone() {
  auto& s = S();
  if (!s.tone_on) return;
  s.tone_on = false;
  if (s.presenting) host::StopTone();
  if (const char* log = std::getenv("VORNA_TONE_LOG"); log != nullptr && *log != '\0') {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%d %ld\n", s.tone_hz, s.tone_ms);
      std::fclose(f);
    }
  }
}

void Setup(bool headless) {
  auto& s = S();
  const bool was = s.initialized;
  s = ConsoleState{};
  s.initialized = true;
  s.headless = headless;
  (void)was;
  pc::image();
  const std::uint8_t* cell =
      Text() + ((CursorRow() - 1) * pc::kTextColumns + (CursorColumn() - 1)) * 2;
  s.attr = static_cast<std::uint8_t>(cell[1] & 0x7F);
  s.norm_attr = s.attr;
  if (!headless) {
    std::fflush(stdout);
    if (isatty(1) && host::StartPresenting(1)) {
      s.presenting = true;
    } else {
      // Not a terminal, or one that cannot show the screen (TERM=dumb):
      // the plain-text transcript of the rows written.
      s.transcript = true;
      std::memcpy(s.shadow, Text(), pc::kTextBytes);
    }
    dos::AtProgramEnd(&Shutdown);
  }
  InitKeyboard();
}

}  // namespace

// Messages that end a program (the graphics library's) are written here, as
// soon as the console is part of the program.
[[maybe_unused]] static const bool kMessageOutputSet = (dos::SetMessageOutput(&WriteLine), true);

void Init() {
  if (S().initialized && !S().headless) return;
  Setup(false);
}

void InitHeadless() { Setup(true); }

void PushKey(std::uint8_t ascii, std::uint8_t scan) {
  host::KeyEvent k;
  k.ascii = ascii;
  k.scan = scan;
  Type(k);
}

void Shutdown() {
  auto& s = S();
  if (!s.initialized) return;
  NoSound();
  if (s.transcript) {
    EmitRow(CursorRow());
    std::fflush(stdout);
  }
  if (s.presenting) {
    PresentNow(true);
    host::StopPresenting();
    s.presenting = false;
  }
  if (s.source == KeySource::kTerminal) host::LeaveRawMode();
  s.initialized = false;
}

// ---- Mode, colours, window --------------------------------------------------------

void TextMode() {
  auto& s = S();
  if (GraphicsMode()) graphics::CloseGraph();
  pc::PokeByte(pc::kVideoMode, pc::kVideoModeText);
  std::uint8_t* t = Text();
  for (int i = 0; i < pc::kTextBytes; i += 2) {
    t[i] = ' ';
    t[i + 1] = 0x07;
  }
  s.attr = s.norm_attr;
  SetCursor(1, 1);
  MaybePresent();
}

void TextColor(int colour) {
  auto& s = S();
  const int c = colour & 0xFF;
  s.attr = static_cast<std::uint8_t>((s.attr & 0x70) | (c & 0x0F) | (c > 15 ? 0x80 : 0));
}

void TextBackground(int colour) {
  auto& s = S();
  s.attr = static_cast<std::uint8_t>((s.attr & 0x8F) | ((colour & 0x07) << 4));
}

std::uint8_t TextAttr() { return S().attr; }
void SetTextAttr(std::uint8_t attr) { S().attr = attr; }

void ClrScr() {
  auto& s = S();
  if (GraphicsMode()) {
    // The video BIOS clears the graphics screen to colour 0 itself; the
    // graphics library need not be started by this program.
    std::memset(pc::image().frame, 0, sizeof pc::image().frame);
  } else {
    std::uint8_t* t = Text();
    for (int i = 0; i < pc::kTextBytes; i += 2) {
      t[i] = ' ';
      t[i + 1] = s.attr;
    }
  }
  SetCursor(1, 1);
  MaybePresent();
}

// ---- Cursor --------------------------------------------------------------------------

void GotoXY(int column, int row) {
  if (column < 1 || column > pc::kTextColumns || row < 1 || row > pc::kTextRows) return;
  SetCursor(column, row);
}
int WhereX() { return CursorColumn(); }
int WhereY() { return CursorRow(); }
void SetCursorVisible(bool visible) { pc::image().host.cursor_hidden = visible ? 0 : 1; }

// ---- Output -----------------------------------------------------------------------------

void SetDirectVideo(bool on) { S().direct_video = on; }
bool DirectVideo() { return S().direct_video; }

void WriteChar(char c) {
  Output(c);
  MaybePresent();
}

void Write(std::string_view text) {
  for (char c : text) Output(c);
  MaybePresent();
}

void WriteLine(std::string_view text) {
  for (char c : text) Output(c);
  Output('\r');
  Output('\n');
  MaybePresent();
}

// ---- Keyboard ----------------------------------------------------------------------------

bool KeyPressed() {
  auto& s = S();
  if (s.kb.has_pending_scan || s.kb.count > 0) return true;
  if (s.source == KeySource::kTerminal) {
    // Ask the terminal at most every 2 ms: the executor asks before every word.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const std::int64_t now_ns = ts.tv_sec * 1000000000LL + ts.tv_nsec;
    if (now_ns >= s.next_poll_ns) {
      s.next_poll_ns = now_ns + 2000000;
      ReadInput(0, true);
    }
  }
  return s.kb.count > 0;
}

std::uint8_t ReadKey() {
  auto& s = S();
  auto& kb = s.kb;
  if (kb.has_pending_scan) {
    kb.has_pending_scan = false;
    return kb.pending_scan;
  }
  PresentNow(true);
  if (kb.count == 0) {
    pc::BusyScope busy;
    switch (s.source) {
      case KeySource::kQueue:
        break;
      case KeySource::kPipe:
        ReleaseTypedKey(true);
        break;
      case KeySource::kTerminal:
        while (kb.count == 0) {
          pc::IdleInterrupt();
          if (!ReadInput(55, true)) break;
          PresentNow(true);  // show what residents changed meanwhile
        }
        break;
    }
  }
  if (kb.count == 0) return 13;  // end of input: Enter
  const host::KeyEvent k = kb.keys[kb.head];
  kb.head = (kb.head + 1) % 64;
  --kb.count;
  if (k.ascii == 0) {
    kb.pending_scan = k.scan;
    kb.has_pending_scan = true;
  }
  return k.ascii;
}

Text255 ReadLine() {
  Text255 line;
  for (;;) {
    const std::uint8_t c = ReadKey();
    if (c == 0) {
      ReadKey();  // extended keys have no part in a line
      continue;
    }
    if (c == 13) break;
    if (c == 8) {
      if (!line.empty()) {
        line.Delete(line.size(), 1);
        Write("\b \b");
      }
      continue;
    }
    if (line.size() < 127) {
      line.Append(static_cast<char>(c));
      WriteChar(static_cast<char>(c));
    }
  }
  return line;
}

void SetBreakCheck(bool on) { S().break_check = on; }

// ---- Speaker and time ---------------------------------------------------------------------

void Sound(int frequency_hz) {
  auto& s = S();
  StopTone();
  if (frequency_hz <= 18) return;  // the timer divisor would not fit 16 bits: silence
  s.tone_on = true;
  s.tone_hz = frequency_hz;
  s.tone_ms = 0;
  // Only a program on a terminal sounds: scripts and tests stay quiet.
  if (s.presenting) host::StartTone(1193181 / (1193181 / frequency_hz));
}

void NoSound() { StopTone(); }

void Delay(int duration_ms) {
  auto& s = S();
  if (duration_ms < 0) duration_ms = 0;
  if (s.tone_on) s.tone_ms += duration_ms;
  PresentNow(true);
  const auto until = Clock::now() + std::chrono::milliseconds(duration_ms);
  if (s.source == KeySource::kPipe) ReleaseTypedKey(false);
  if (s.kb.count == 0 && InputExhausted()) {
    // The end of the input is an Enter for a program that pauses and then
    // looks for a key (the line editor's blink loop), as for one that blocks.
    host::KeyEvent enter;
    enter.ascii = 13;
    enter.scan = 0x1C;
    Type(enter);
  }
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    if (s.source == KeySource::kTerminal) {
      ReadInput(static_cast<int>(left), true);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
  }
}

// ---- Screen copies --------------------------------------------------------------------------

void CopyTextOut(std::uint8_t (&out)[4000]) { std::memcpy(out, Text(), pc::kTextBytes); }
void CopyTextIn(const std::uint8_t (&in)[4000]) {
  std::memcpy(Text(), in, pc::kTextBytes);
  MaybePresent();
}

}  // namespace vorna::console
