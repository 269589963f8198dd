// The plain-text transcript: the rows the program wrote, written out in the
// order of the writing, and a prompt's start while the program waits (on a
// terminal, with what is typed after it). It is the output of a console not
// shown on a terminal, and of one on a terminal until the program first
// needs the whole screen.
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/common/cp437.h"
#include "platform/console/console_state.h"
#include "platform/console/terminal_port.h"
#include "platform/pc/machine.h"

namespace vorna::console::internal {
namespace {

// Columns a UTF-8 text takes (one per character).
std::size_t Columns(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The bytes that make the terminal line the cursor is on read `text`
// instead of `shown`: a carriage return and the text, blanking what is left
// of a longer `shown` (the one way every terminal, a dumb one too, takes).
std::string Rewriting(std::string_view shown, std::string_view text) {
  std::string out = "\r";
  out += text;
  const std::size_t was = Columns(shown);
  const std::size_t now = Columns(text);
  if (was > now) {
    out.append(was - now, ' ');
    out += '\r';
    out += text;
  }
  return out;
}

void Rewrite(std::string_view shown, std::string_view text) {
  const std::string bytes = Rewriting(shown, text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// A terminal that cannot show the screen, while the transcript goes down a
// pipe, gets the transcript too, as it would on standard output: the rows
// as they are done, and the cursor row's start (the line being typed)
// written again as it changes (`echo_row`, `echo_shown`: what it shows).
void EchoRow(int row, std::string_view line) {
  auto& s = S();
  std::string bytes;
  if (s.echo_row == row && line.starts_with(s.echo_shown)) {
    bytes = line.substr(s.echo_shown.size());
  } else {
    bytes = s.echo_row == row ? Rewriting(s.echo_shown, line) : std::string(line);
  }
  bytes += '\n';
  if (s.echo_row == row) {
    s.echo_row = 0;
    s.echo_shown.clear();
  }
  Terminal().write_terminal(s.echo_fd, bytes);
}

void EchoCursorRow(int cursor_row, std::string_view now) {
  auto& s = S();
  if (s.echo_row == cursor_row && now == s.echo_shown) return;
  const std::string bytes =
      s.echo_row == cursor_row ? Rewriting(s.echo_shown, now) : std::string(now);
  s.echo_row = cursor_row;
  s.echo_shown.assign(now);
  Terminal().write_terminal(s.echo_fd, bytes);
}

// A row's bytes at the most: its text and the line end.
constexpr std::size_t kLineBytes = RowUtf8Bytes(pc::kTextColumns) + 1;

// Room for `n` bytes at the write position of standard output's buffer, or
// null. Where there is room, putting bytes there and moving the position is
// what fwrite does with them (and what glibc's own putc_unlocked does a byte
// at a time): a line-buffered or unbuffered stream never shows room, so its
// bytes still go through fwrite. The programs write standard output from one
// thread.
char* OutputRoom(std::size_t n) {
#if defined(__GLIBC__)
  FILE* const out = stdout;
  if (out->_IO_write_end - out->_IO_write_ptr >= static_cast<std::ptrdiff_t>(n)) {
    return out->_IO_write_ptr;
  }
#else
  (void)n;
#endif
  return nullptr;
}

// The write position of standard output's buffer moved to `end`, after bytes
// put in the room OutputRoom gave.
void OutputFilledTo(char* end) {
#if defined(__GLIBC__)
  stdout->_IO_write_ptr = end;
#else
  (void)end;
#endif
}

// The columns of own row `row` to encode: those that may hold characters,
// rounded up to whole blocks of eight (the rest are blanks, cut anyway), so
// the encoder takes them a block at a time.
int EncodedColumns(int row) {
  static_assert(pc::kTextColumns % 8 == 0);
  return (OwnUsedColumns(row) + 7) & ~7;
}

// A row as EmitRow writes it, the general way: completing a start written
// before, echoing, or through fwrite. Apart, so the common row's call stays
// small.
[[gnu::noinline]] void EmitRowThroughStdio(int row) {
  auto& s = S();
  // The row's text and its line end, written at once.
  char line[kLineBytes];
  const auto n = static_cast<std::size_t>(RowUtf8(OwnRow(row), EncodedColumns(row), line));
  std::size_t from = 0;
  if (s.partial_row == row) {
    // The row's start went out while the program waited: complete it.
    const std::size_t done = s.partial.size();
    if (n >= done && std::memcmp(line, s.partial.data(), done) == 0) {
      from = done;
    } else if (s.live_line) {
      Rewrite(s.partial, std::string_view(line, n));  // the row as it now reads
      from = n;
    } else {
      std::fputc('\n', stdout);  // changed since: the whole row on a line of its own
    }
    s.partial_row = 0;
    s.partial.clear();
  }
  if (s.echo_fd >= 0) EchoRow(row, std::string_view(line, n));
  line[n] = '\n';
  std::fwrite(line + from, 1, n + 1 - from, stdout);
}

void EmitRow(int row) {
  auto& s = S();
  s.touched &= ~RowBit(row);
  // The common row, with no start written before and no echo: encoded
  // straight into standard output's buffer.
  if (s.partial_row != row && s.echo_fd < 0) {
    if (char* const room = OutputRoom(kLineBytes)) {
      const int n = RowUtf8(OwnRow(row), EncodedColumns(row), room);
      room[n] = '\n';
      OutputFilledTo(room + n + 1);
      return;
    }
  }
  EmitRowThroughStdio(row);
}

}  // namespace

// Writes out the rows written to, other than those in `keep`, in screen order.
void EmitRowsExcept(std::uint32_t keep) {
  for (std::uint32_t rows = S().touched & ~keep; rows != 0; rows &= rows - 1) {
    EmitRow(std::countr_zero(rows) + 1);
  }
}

void EmitAllRows() { EmitRowsExcept(0); }

// Before the program waits (key, pause, SHELL, end): the rows the cursor
// left go out, and, once per row, the cursor row's text left of the cursor
// (a prompt), without a line end; the rest follows when the row is done.
void FlushTranscript() {
  auto& s = S();
  if (!s.transcript) return;
  const int cursor_row = CursorRow();
  EmitRowsExcept(RowBit(cursor_row));
  if ((s.touched & RowBit(cursor_row)) != 0) {
    char start[RowUtf8Bytes(pc::kTextColumns)];
    const int n = RowUtf8(OwnRow(cursor_row), CursorColumn() - 1, start);
    const std::string_view now(start, static_cast<std::size_t>(n));
    if (s.partial_row != cursor_row) {
      s.partial_row = cursor_row;
      s.partial.assign(now);
      std::fwrite(s.partial.data(), 1, s.partial.size(), stdout);
    } else if (s.live_line && now != s.partial) {
      // Typing (and Backspace) at a prompt shows as it happens.
      Rewrite(s.partial, now);
      s.partial.assign(now);
    }
    if (s.echo_fd >= 0) EchoCursorRow(cursor_row, now);
  }
  std::fflush(stdout);
}

}  // namespace vorna::console::internal
