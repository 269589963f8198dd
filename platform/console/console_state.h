// The console's state, shared by the files of the console library (set-up,
// teletype, keyboard, transcript, presentation, speaker): one ConsoleDevice
// reached through S() (swapped by ScopedConsole), and the helpers the files call on each other.
// Private to platform/console: nothing outside the folder includes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/ring.h"
#include "platform/console/recording.h"
#include "platform/graphics/text_cells.h"
#include "platform/host/keys.h"
#include "platform/pc/machine.h"

namespace vorna::console::internal {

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
  Ring<host::KeyEvent, kBiosKeys> bios;
  Ring<host::KeyEvent, kQueuedKeys> queued;
  std::uint8_t pending_scan = 0;  // second half of an extended key
  bool has_pending_scan = false;
};

struct ConsoleDevice {
  bool initialized = false;
  bool headless = false;
  // Standard output is a terminal that can show the screen: presenting
  // starts at the program's first change of the screen (`presenting`).
  bool on_terminal = false;
  bool presenting = false;
  // On the terminal, output first goes out as lines at the shell's cursor
  // (the transcript, written to the terminal), as a program that only
  // prints expects; the program's first act that needs the whole screen
  // (LeaveLines) switches to presenting the machine's screen.
  bool as_lines = false;
  // The transcript goes to a terminal a person watches: the cursor row's
  // start (a prompt and the typing after it) is written again as it changes,
  // with a carriage return, so the typing shows.
  bool live_line = false;
  // The terminal presented on: standard output, or the controlling terminal
  // when output is a pipe and keys come from the terminal (the transcript
  // then goes down the pipe as well); that terminal is taken at the first
  // wait for a key (`typing_terminal` until then).
  int present_fd = 1;
  bool typing_terminal = false;
  // A terminal that cannot be presented on, while output is a pipe: the
  // line being typed is echoed there (`echo_row`, `echo_shown`: what it
  // shows now).
  int echo_fd = -1;
  int echo_row = 0;
  std::string echo_shown;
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
  // last written out (bit row - 1), and the cursor row's start already
  // written without a line end (so a prompt shows while the program waits).
  // The copy is a ring of rows: a scroll moves `own_top` (the slot of screen
  // row 1) instead of the rows; every access goes through OwnRow.
  std::uint8_t own[pc::kTextBytes] = {};
  int own_top = 0;
  // For each slot of `own`: the columns that may hold other than blanks (all
  // past them are blank), so a row is encoded without scanning its end.
  std::uint8_t own_used[pc::kTextRows] = {};
  std::uint32_t touched = 0;
  int partial_row = 0;  // 0: none
  std::string partial;
  // Terminal polling without a system call per KeyPressed: the coarse clock
  // (read from the vDSO) decides when the terminal is asked again.
  std::int64_t next_poll_ns = 0;
  unsigned writes_since_present = 0;
  // The text cells read back from the graphics screen for the frame.
  std::uint8_t graphics_text[graphics::kTextCellBytes] = {};
  // Speaker: the tone sounding and the virtual time it has sounded.
  int tone_hz = 0;
  long tone_ms = 0;
  bool tone_on = false;
};

// The console state in use: a default instance unless a ScopedConsole
// installed another. Read by every console call, so it is one load.
extern ConsoleDevice* g_console;
inline ConsoleDevice& S() { return *g_console; }

constexpr int kRowBytes = pc::kTextColumns * 2;
static_assert(pc::kTextRows <= 32, "the touched rows are bits of one word");

// The slot of `own` holding screen row `row` (from 1).
inline int OwnSlot(int row) {
  const int slot = S().own_top + row - 1;
  return slot >= pc::kTextRows ? slot - pc::kTextRows : slot;
}
// Screen row `row` (from 1) of the transcript's own copy.
inline std::uint8_t* OwnRow(int row) { return S().own + OwnSlot(row) * kRowBytes; }
// Columns 1 to `column` of own row `row` may now hold characters.
inline void NoteOwnColumns(int row, int column) {
  std::uint8_t& used = S().own_used[OwnSlot(row)];
  if (column > used) used = static_cast<std::uint8_t>(column);
}
// The columns of own row `row` past which all is blank.
inline int OwnUsedColumns(int row) { return S().own_used[OwnSlot(row)]; }

// The terminal keys are typed at, when output is not it (console.cpp).
void TakeTypingTerminal();

// The screen and the cursor (console.cpp). Text and GraphicsMode are read
// for every run of characters written, so inline.
inline std::uint8_t* Text() { return pc::TextMemory(); }
int BiosCursorColumn();
int BiosCursorRow();
// The program's own cursor, or the image's (headless); read for every
// character written, so inline.
inline int CursorColumn() {
  const auto& s = S();
  return s.own_cursor ? s.cursor_column : BiosCursorColumn();
}
inline int CursorRow() {
  const auto& s = S();
  return s.own_cursor ? s.cursor_row : BiosCursorRow();
}
inline bool GraphicsMode() { return pc::PeekByte(pc::kVideoMode) == pc::kVideoModeGraphics; }

// The transcript (transcript.cpp).
constexpr std::uint32_t RowBit(int row) { return std::uint32_t{1} << (row - 1); }
void EmitRowsExcept(std::uint32_t keep);
void EmitAllRows();
// A row receives output: the rows the cursor left before are written out
// first, so the transcript keeps the order of the writing. Inline: every
// run of characters written touches its row.
inline void Touch(int row) {
  auto& s = S();
  s.screen_changed = true;
  if (!s.transcript) return;
  if ((s.touched & ~RowBit(row)) != 0) EmitRowsExcept(RowBit(row));
  s.touched |= RowBit(row);
}
void FlushTranscript();

// Presentation on the terminal (presentation.cpp).
void PresentNow(bool now);
// After every output call: a frame after every 64 writes on a terminal or
// into a recording. Inline: most calls only find neither.
inline void MaybePresent() {
  auto& s = S();
  if ((s.on_terminal || Recording()) && ++s.writes_since_present >= 64) PresentNow(false);
}
// The program does something that needs the whole screen (moves the cursor
// other than by writing, clears, changes colours or the video mode, draws,
// stores into text memory): output stops going out as lines.
void LeaveLines();

// Cells and the teletype (teletype.cpp).
void SetCursor(int column, int row);
void BlankRows(std::uint8_t* cells, int from_row, int rows, std::uint8_t attr);
void ClearOwn(std::uint8_t attr);
void ResetOwn(std::uint8_t attr);
void Output(char c);

// Keys (keyboard.cpp).
void Type(const host::KeyEvent& k);
host::KeyEvent Dequeue();
bool ReadInput(int timeout_ms);
void FeedTerminalKeys();
bool ReleasePipedKey(bool block);
bool InputExhausted();
void InitKeyboard();

}  // namespace vorna::console::internal
