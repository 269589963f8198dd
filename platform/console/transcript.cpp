// The plain-text transcript of a console that is not shown on a terminal:
// the rows the program wrote, written out in the order of the writing, and
// a prompt's start while the program waits.
#include <cstdio>
#include <string>

#include "platform/console/console_state.h"
#include "platform/host/terminal.h"
#include "platform/pc/machine.h"

namespace vorna::console::internal {
namespace {

std::string RowText(int row, int columns) {
  const std::uint8_t* cells = S().own + (row - 1) * pc::kTextColumns * 2;
  int end = columns;
  while (end > 0 && (cells[(end - 1) * 2] == ' ' || cells[(end - 1) * 2] == 0)) --end;
  std::string line;
  line.reserve(static_cast<std::size_t>(end) + 1);
  for (int c = 0; c < end; ++c) {
    const std::uint8_t ch = cells[c * 2];
    if (ch >= 0x20 && ch < 0x7F) {
      line += static_cast<char>(ch);  // printable ASCII reads the same in code page 437
    } else {
      line += ch == 0 ? " " : host::Cp437ToUtf8(ch);
    }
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

}  // namespace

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

}  // namespace vorna::console::internal
