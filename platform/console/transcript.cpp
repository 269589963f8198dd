// The plain-text transcript of a console that is not shown on a terminal:
// the rows the program wrote, written out in the order of the writing, and
// a prompt's start while the program waits.
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/common/cp437.h"
#include "platform/console/console_state.h"
#include "platform/pc/machine.h"

namespace vorna::console::internal {
namespace {

constexpr std::uint32_t RowBit(int row) { return std::uint32_t{1} << (row - 1); }

void EmitRow(int row) {
  auto& s = S();
  s.touched &= ~RowBit(row);
  // The row's text and its line end, written at once.
  char line[RowUtf8Bytes(pc::kTextColumns) + 1];
  const auto n = static_cast<std::size_t>(RowUtf8(OwnRow(row), pc::kTextColumns, line));
  std::size_t from = 0;
  if (s.partial_row == row) {
    // The row's start went out while the program waited: complete it.
    const std::size_t done = s.partial.size();
    if (n >= done && std::memcmp(line, s.partial.data(), done) == 0) {
      from = done;
    } else {
      std::fputc('\n', stdout);  // changed since: the whole row on a line of its own
    }
    s.partial_row = 0;
    s.partial.clear();
  }
  line[n] = '\n';
  std::fwrite(line + from, 1, n + 1 - from, stdout);
}

// Writes out the rows written to, other than those in `keep`, in screen order.
void EmitRowsExcept(std::uint32_t keep) {
  for (std::uint32_t rows = S().touched & ~keep; rows != 0; rows &= rows - 1) {
    EmitRow(std::countr_zero(rows) + 1);
  }
}

}  // namespace

void EmitAllRows() { EmitRowsExcept(0); }

// A row receives output: the rows the cursor left before are written out
// first, so the transcript keeps the order of the writing.
void Touch(int row) {
  auto& s = S();
  s.screen_changed = true;
  if (!s.transcript) return;
  if ((s.touched & ~RowBit(row)) != 0) EmitRowsExcept(RowBit(row));
  s.touched |= RowBit(row);
}

// Before the program waits (key, pause, SHELL, end): the rows the cursor
// left go out, and, once per row, the cursor row's text left of the cursor
// (a prompt), without a line end; the rest follows when the row is done.
void FlushTranscript() {
  auto& s = S();
  if (!s.transcript) return;
  const int cursor_row = CursorRow();
  EmitRowsExcept(RowBit(cursor_row));
  if ((s.touched & RowBit(cursor_row)) != 0 && s.partial_row != cursor_row) {
    char start[RowUtf8Bytes(pc::kTextColumns)];
    const int n = RowUtf8(OwnRow(cursor_row), CursorColumn() - 1, start);
    s.partial_row = cursor_row;
    s.partial.assign(start, static_cast<std::size_t>(n));
    std::fwrite(s.partial.data(), 1, s.partial.size(), stdout);
  }
  std::fflush(stdout);
}

}  // namespace vorna::console::internal
