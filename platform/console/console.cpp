// The console library over the shared machine: output through the video
// BIOS or straight into text memory, the cursor in the BIOS data area, keys
// through the keyboard interrupt into a key buffer, the speaker and delays,
// and presentation (terminal or plain-text transcript).
#include "platform/console/console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/halt.h"
#include "platform/console/child_output.h"
#include "platform/graphics/graphics.h"
#include "platform/host/keys.h"
#include "platform/host/pty_child.h"
#include "platform/host/speaker.h"
#include "platform/host/terminal.h"
#include "platform/pc/busy.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace vorna::console {
namespace {

using Clock = std::chrono::steady_clock;

enum class KeySource : std::uint8_t { kQueue, kTerminal, kPipe };

// Keys travel in two stages. The host queue holds keys decoded from the
// terminal or the pipe that the machine has not seen yet; a key leaves it
// through the keyboard interrupt into the 64-key BIOS buffer. Terminal keys
// move on while the BIOS buffer has room (the rest wait, as a keyboard
// controller holds them); piped keys move on one at a time, as a person
// types: when the program reads a key or pauses with an empty buffer.
constexpr int kBiosKeys = 64;
constexpr int kQueuedKeys = 512;
// The decoder may give one key per byte read plus the keys it held back.
constexpr int kKeysPerRead = 64 + 64;

struct KeyBuffer {
  host::KeyEvent keys[kBiosKeys] = {};
  int head = 0;
  int count = 0;
  host::KeyEvent queued[kQueuedKeys] = {};
  int queued_head = 0;
  int queued_count = 0;
  std::uint8_t pending_scan = 0;  // second half of an extended key
  bool has_pending_scan = false;
};

struct ConsoleState {
  bool initialized = false;
  bool headless = false;
  // Standard output is a terminal that can show the screen: presenting
  // starts at the program's first change of the screen (`presenting`).
  bool on_terminal = false;
  bool presenting = false;
  bool screen_changed = false;
  std::uint8_t start_mode = 0;
  // A program's console keeps its own cursor, taken from the image at start
  // and stored through: programs running at once on one machine (possible
  // only on this host) then each write where their own cursor stands.
  bool own_cursor = false;
  int cursor_column = 1;
  int cursor_row = 1;
  // The graphics screen as a program that starts in graphics mode found it.
  std::vector<std::uint8_t> start_frame;
  bool transcript = false;
  std::uint8_t attr = 0x07;
  std::uint8_t norm_attr = 0x07;
  bool direct_video = true;
  bool break_check = true;
  KeySource source = KeySource::kQueue;
  bool input_eof = false;
  host::KeyDecoder decoder;
  KeyBuffer kb;
  // Transcript: this process's own copy of the screen (what it wrote, not
  // what others wrote to the shared one), the rows written since they were
  // last written out, and the cursor row's start already written without a
  // line end (so a prompt shows while the program waits).
  std::uint8_t own[pc::kTextBytes] = {};
  bool touched[pc::kTextRows] = {};
  int touched_count = 0;
  int partial_row = 0;  // 0: none
  std::string partial;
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
// The cursor as the image holds it, kept inside the screen (the image is
// shared and its bytes are not trusted).
int BiosCursorColumn() { return std::min(pc::PeekByte(pc::kCursorPage0) + 1, pc::kTextColumns); }
int BiosCursorRow() { return std::min(pc::PeekByte(pc::kCursorRow) + 1, pc::kTextRows); }

int CursorColumn() {
  const auto& s = S();
  return s.own_cursor ? s.cursor_column : BiosCursorColumn();
}
int CursorRow() {
  const auto& s = S();
  return s.own_cursor ? s.cursor_row : BiosCursorRow();
}
bool GraphicsMode() { return pc::PeekByte(pc::kVideoMode) == pc::kVideoModeGraphics; }

// ---- Transcript -----------------------------------------------------------

std::string RowText(int row, int columns) {
  const std::uint8_t* cells = S().own + (row - 1) * pc::kTextColumns * 2;
  int end = columns;
  while (end > 0 && (cells[(end - 1) * 2] == ' ' || cells[(end - 1) * 2] == 0)) --end;
  std::string line;
  for (int c = 0; c < end; ++c) {
    const std::uint8_t ch = cells[c * 2];
    line += ch == 0 ? " " : host::Cp437ToUtf8(ch);
  }
  return line;
}

void EmitRow(int row) {
  auto& s = S();
  if (!s.touched[row - 1]) return;
  s.touched[row - 1] = false;
  --s.touched_count;
  std::string line = RowText(row, pc::kTextColumns);
  if (s.partial_row == row) {
    // The row's start went out while the program waited: complete it.
    if (line.compare(0, s.partial.size(), s.partial) == 0) {
      line = line.substr(s.partial.size());
    } else if (!s.partial.empty()) {
      std::fputc('\n', stdout);  // changed since: the whole row on a line of its own
    }
    s.partial_row = 0;
    s.partial.clear();
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Writes out the rows written to, other than `keep_a` and `keep_b` (0 keeps
// none), in screen order.
void EmitRowsExcept(int keep_a, int keep_b) {
  auto& s = S();
  for (int row = 1; row <= pc::kTextRows && s.touched_count > 0; ++row) {
    if (row != keep_a && row != keep_b) EmitRow(row);
  }
}

void EmitAllRows() { EmitRowsExcept(0, 0); }

// A row receives output: the rows the cursor left before are written out
// first, so the transcript keeps the order of the writing.
void Touch(int row) {
  auto& s = S();
  s.screen_changed = true;
  if (!s.transcript) return;
  if (s.touched_count > (s.touched[row - 1] ? 1 : 0)) EmitRowsExcept(row, 0);
  if (!s.touched[row - 1]) {
    s.touched[row - 1] = true;
    ++s.touched_count;
  }
}

// Before the program waits (key, pause, SHELL, end): the rows the cursor
// left go out, and, once per row, the cursor row's text left of the cursor
// (a prompt), without a line end; the rest follows when the row is done.
void FlushTranscript() {
  auto& s = S();
  if (!s.transcript) return;
  const int cursor_row = CursorRow();
  EmitRowsExcept(cursor_row, 0);
  if (s.touched[cursor_row - 1] && s.partial_row != cursor_row) {
    s.partial_row = cursor_row;
    s.partial = RowText(cursor_row, CursorColumn() - 1);
    std::fwrite(s.partial.data(), 1, s.partial.size(), stdout);
  }
  std::fflush(stdout);
}

// The cursor is stored through to the BIOS data area, where the next program
// (and `vorna machine`) finds it.
void SetCursor(int column, int row) {
  auto& s = S();
  s.cursor_column = column;
  s.cursor_row = row;
  pc::PokeByte(pc::kCursorPage0, static_cast<std::uint8_t>(column - 1));
  pc::PokeByte(pc::kCursorRow, static_cast<std::uint8_t>(row - 1));
}

// ---- Presentation ------------------------------------------------------------

void PresentNow(bool now) {
  auto& s = S();
  if (!s.presenting) {
    // A program that never changes the screen leaves the terminal alone.
    if (!s.on_terminal) return;
    if (now) host::ShowHeldMessages();
    if (!s.screen_changed && pc::PeekByte(pc::kVideoMode) == s.start_mode &&
        (s.start_frame.empty() ||
         std::memcmp(s.start_frame.data(), pc::image().frame, s.start_frame.size()) == 0)) {
      return;
    }
    if (!host::StartPresenting(1)) {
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
  host::Present(f, now);
  s.writes_since_present = 0;
}

void MaybePresent() {
  auto& s = S();
  if (s.on_terminal && ++s.writes_since_present >= 64) PresentNow(false);
}

// ---- Screen cells -------------------------------------------------------------

void BlankRows(std::uint8_t* cells, int from_row, int rows, std::uint8_t attr) {
  for (int i = (from_row - 1) * pc::kTextColumns * 2;
       i < (from_row - 1 + rows) * pc::kTextColumns * 2; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = attr;
  }
}

void ScrollUp() {
  auto& s = S();
  s.screen_changed = true;
  constexpr int kRow = pc::kTextColumns * 2;
  if (s.transcript) {
    EmitAllRows();
    std::memmove(s.own, s.own + kRow, pc::kTextBytes - kRow);
    BlankRows(s.own, pc::kTextRows, 1, s.attr);
  }
  if (GraphicsMode()) {
    graphics::ScrollTextRows();
    return;
  }
  std::uint8_t* t = Text();
  std::memmove(t, t + kRow, pc::kTextBytes - kRow);
  BlankRows(t, pc::kTextRows, 1, s.attr);
}

// The whole screen blanked: what was written goes out first.
void ClearOwn(std::uint8_t attr) {
  auto& s = S();
  s.screen_changed = true;
  if (!s.transcript) return;
  EmitAllRows();
  BlankRows(s.own, 1, pc::kTextRows, attr);
}

void LineFeed() {
  const int row = CursorRow();
  if (row < pc::kTextRows) {
    SetCursor(CursorColumn(), row + 1);
  } else {
    ScrollUp();
  }
}

void PutCell(char c) {
  auto& s = S();
  const int col = CursorColumn();
  const int row = CursorRow();
  const int at = ((row - 1) * pc::kTextColumns + (col - 1)) * 2;
  if (s.transcript) {
    s.own[at] = static_cast<std::uint8_t>(c);
    s.own[at + 1] = s.attr;
  }
  if (!s.direct_video && GraphicsMode()) {
    graphics::DrawTextCell(col, row, static_cast<std::uint8_t>(c), s.attr & 0x0F);
  } else {
    std::uint8_t* cell = Text() + at;
    cell[0] = static_cast<std::uint8_t>(c);
    cell[1] = s.attr;
  }
}

void Output(char c) {
  Touch(CursorRow());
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
    SetCursor(CursorColumn() + 1, CursorRow());
  } else {
    SetCursor(1, CursorRow());
    LineFeed();
  }
}

// ---- Keys -----------------------------------------------------------------------

void Buffer(const host::KeyEvent& k) {
  auto& kb = S().kb;
  if (kb.count == kBiosKeys) return;  // callers make room first; a full buffer drops the key
  kb.keys[(kb.head + kb.count) % kBiosKeys] = k;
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
    throw dos::Halt{128 + SIGINT, SIGINT};
  }
  Buffer(k);
}

void Enqueue(const host::KeyEvent* keys, std::size_t n) {
  auto& s = S();
  auto& kb = s.kb;
  for (std::size_t i = 0; i < n; ++i) {
    // Ctrl-C from the terminal breaks at once, past keys still queued.
    if (keys[i].ascii == 3 && s.break_check && s.source == KeySource::kTerminal) {
      Type(keys[i]);  // ends the program unless a keyboard hook consumed it
      continue;
    }
    if (kb.queued_count == kQueuedKeys) return;  // ReadInput leaves room: never reached
    kb.queued[(kb.queued_head + kb.queued_count) % kQueuedKeys] = keys[i];
    ++kb.queued_count;
  }
}

host::KeyEvent Dequeue() {
  auto& kb = S().kb;
  const host::KeyEvent k = kb.queued[kb.queued_head];
  kb.queued_head = (kb.queued_head + 1) % kQueuedKeys;
  --kb.queued_count;
  return k;
}

// Reads what stdin holds (waiting up to timeout_ms) into the host queue;
// returns false at EOF. Reads nothing while the queue could not take a whole
// read: the bytes then wait in the kernel.
bool ReadInput(int timeout_ms) {
  auto& s = S();
  if (s.input_eof) return false;
  host::KeyEvent keys[kKeysPerRead];
  if (s.kb.queued_count > kQueuedKeys - kKeysPerRead) {
    if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return true;
  }
  // Keys the presenter read while it waited for the terminal's answer.
  if (std::uint8_t early[64]; const std::size_t m = host::ReadPending(early, sizeof early)) {
    Enqueue(keys, host::DecodeKeys(s.decoder, early, m, keys, kKeysPerRead));
    return true;
  }
  pollfd p{0, POLLIN, 0};
  const int r = poll(&p, 1, timeout_ms);
  if (r <= 0) {
    if (r == 0 && host::HasPending(s.decoder)) {
      Enqueue(keys, host::FlushKeys(s.decoder, keys, kKeysPerRead));
    }
    return true;
  }
  std::uint8_t bytes[64];
  const ssize_t n = read(0, bytes, sizeof bytes);
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return true;
    s.input_eof = true;
    Enqueue(keys, host::FlushKeys(s.decoder, keys, kKeysPerRead));
    return false;
  }
  Enqueue(keys,
          host::DecodeKeys(s.decoder, bytes, static_cast<std::size_t>(n), keys, kKeysPerRead));
  if (host::HasPending(s.decoder)) {
    // An escape sequence cut by the read: wait the escape timeout for the rest.
    ReadInput(host::kEscapeTimeoutMs);
  }
  return true;
}

// Terminal keys: as many as the BIOS buffer has room for.
void FeedTerminalKeys() {
  auto& kb = S().kb;
  while (kb.queued_count > 0 && kb.count < kBiosKeys) Type(Dequeue());
}

// Piped input: one key becomes typed, as a person would type it. Blocking,
// waits for the pipe; returns false when no key came.
bool ReleasePipedKey(bool block) {
  auto& kb = S().kb;
  while (kb.queued_count == 0) {
    if (!ReadInput(block ? -1 : 0)) break;
    if (!block) break;
  }
  if (kb.queued_count == 0) return false;
  Type(Dequeue());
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
      return s.input_eof && s.kb.queued_count == 0 && !host::HasPending(s.decoder);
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
  if (s.on_terminal) host::StopTone();
  if (const char* log = std::getenv("VORNA_TONE_LOG"); log != nullptr && *log != '\0') {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%d %ld\n", s.tone_hz, s.tone_ms);
      std::fclose(f);
    }
  }
}

void Setup(bool headless) {
  auto& s = S();
  s = ConsoleState{};
  s.initialized = true;
  s.headless = headless;
  if (!headless) {
    std::fflush(stdout);
    s.on_terminal = isatty(1) && host::CanPresent(1);
    // From here on a message on standard error (one the machine's start
    // may give) is not painted over by the first frame.
    if (s.on_terminal) host::HoldMessages(1);
  }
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
    } else {
      // Not a terminal, or one that cannot show the screen (TERM=dumb):
      // the plain-text transcript of the rows written.
      s.transcript = true;
      BlankRows(s.own, 1, pc::kTextRows, 0x07);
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

bool ShowingScreen() { return S().presenting; }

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
    EmitAllRows();
    std::fflush(stdout);
  }
  PresentNow(true);
  if (s.presenting) {
    host::StopPresenting();
    s.presenting = false;
  }
  host::ReleaseMessages();
  if (s.source == KeySource::kTerminal) host::LeaveRawMode();
  s.initialized = false;
}

// ---- Mode, colours, window --------------------------------------------------------

void TextMode() {
  auto& s = S();
  if (GraphicsMode()) graphics::CloseGraph();
  pc::PokeByte(pc::kVideoMode, pc::kVideoModeText);
  ClearOwn(0x07);
  BlankRows(Text(), 1, pc::kTextRows, 0x07);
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
    ClearOwn(s.attr);
    std::memset(pc::image().frame, 0, sizeof pc::image().frame);
  } else {
    ClearOwn(s.attr);
    BlankRows(Text(), 1, pc::kTextRows, s.attr);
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
    FeedTerminalKeys();
    // Ask the terminal at most every 2 ms: the executor asks before every word.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const std::int64_t now_ns = ts.tv_sec * 1000000000LL + ts.tv_nsec;
    if (s.kb.count == 0 && now_ns >= s.next_poll_ns) {
      s.next_poll_ns = now_ns + 2000000;
      ReadInput(0);
      FeedTerminalKeys();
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
  FlushTranscript();
  PresentNow(true);
  if (kb.count == 0) {
    pc::BusyScope busy;
    switch (s.source) {
      case KeySource::kQueue:
        break;
      case KeySource::kPipe:
        // A keyboard hook may consume a key: then the next one is typed.
        while (kb.count == 0 && ReleasePipedKey(true)) {
        }
        break;
      case KeySource::kTerminal:
        FeedTerminalKeys();
        while (kb.count == 0) {
          pc::IdleInterrupt();
          if (!ReadInput(55)) break;
          FeedTerminalKeys();
          PresentNow(true);  // show what residents changed meanwhile
        }
        break;
    }
  }
  if (kb.count == 0) return 13;  // end of input: Enter
  const host::KeyEvent k = kb.keys[kb.head];
  kb.head = (kb.head + 1) % kBiosKeys;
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
  if (s.on_terminal) host::StartTone(1193181 / (1193181 / frequency_hz));
}

void NoSound() { StopTone(); }

void Delay(int duration_ms) {
  auto& s = S();
  if (duration_ms < 0) duration_ms = 0;
  if (s.tone_on) s.tone_ms += duration_ms;
  FlushTranscript();
  PresentNow(true);
  const auto until = Clock::now() + std::chrono::milliseconds(duration_ms);
  // A pause lets one piped key through, and only into an empty buffer: a
  // program that pauses often (the line editor's blink) never gets ahead of
  // the keys it reads.
  if (s.source == KeySource::kPipe && s.kb.count == 0 && !s.kb.has_pending_scan) {
    ReleasePipedKey(false);
  }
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
      ReadInput(static_cast<int>(left));
      FeedTerminalKeys();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
  }
}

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
    while (s.kb.count > 0) {
      const std::uint8_t c = ReadKey();
      if (c == 0) {
        ReadKey();
      } else {
        typed_ahead += static_cast<char>(c);
      }
    }
    while (s.kb.queued_count > 0) {
      const host::KeyEvent k = Dequeue();
      if (k.ascii != 0) typed_ahead += static_cast<char>(k.ascii);
    }
  }
  const int status = host::RunOnPty(argv, envp, keys, typed_ahead, [&](std::string_view bytes) {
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

// ---- Screen copies --------------------------------------------------------------------------

void CopyTextOut(std::uint8_t (&out)[4000]) { std::memcpy(out, Text(), pc::kTextBytes); }
void CopyTextIn(const std::uint8_t (&in)[4000]) {
  auto& s = S();
  ClearOwn(0x07);
  if (s.transcript) std::memcpy(s.own, in, pc::kTextBytes);
  std::memcpy(Text(), in, pc::kTextBytes);
  MaybePresent();
}

void NoteDirectStore(std::uint16_t segment, std::uint16_t offset) {
  auto& s = S();
  const std::uint32_t linear = segment * 16u + offset;
  const std::uint32_t text = pc::kTextSegment * 16u;
  if (linear < text || linear >= text + pc::kTextBytes) return;
  const std::uint32_t at = linear - text;
  Touch(static_cast<int>(at / (pc::kTextColumns * 2)) + 1);
  if (s.transcript) s.own[at] = Text()[at];
}

}  // namespace vorna::console
