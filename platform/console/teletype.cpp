// The teletype: characters into screen cells (text memory, or the graphics
// screen through the video BIOS), the cursor stored through to the BIOS data
// area, line feeds and scrolling, and the programs' output calls.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/console/console.h"
#include "platform/console/console_state.h"
#include "platform/graphics/graphics.h"
#include "platform/pc/machine.h"

namespace vorna::console {
namespace internal {

// The cursor is stored through to the BIOS data area, where the next program
// (and `vorna machine`) finds it.
void SetCursor(int column, int row) {
  auto& s = S();
  s.cursor_column = column;
  s.cursor_row = row;
  // Column and row are neighbouring bytes: one address for both (every
  // character written moves the cursor).
  static_assert(pc::kCursorRow.linear().value == pc::kCursorPage0.linear().value + 1);
  std::uint8_t* const cursor = pc::Pointer(pc::kCursorPage0);
  cursor[0] = static_cast<std::uint8_t>(column - 1);
  cursor[1] = static_cast<std::uint8_t>(row - 1);
}

void BlankRows(std::uint8_t* cells, int from_row, int rows, std::uint8_t attr) {
  // Four blank cells as one word, a row stored 32 bytes at a time (a scroll
  // blanks a row of each copy of the screen).
  static_assert(kRowBytes % 32 == 0);
  const std::uint64_t cell = std::endian::native == std::endian::little
                                 ? (std::uint64_t{attr} << 8) | ' '
                                 : (std::uint64_t{' '} << 8) | attr;
  const std::uint64_t word = cell * 0x0001000100010001u;
  const std::uint64_t block[2] = {word, word};
  for (int r = from_row - 1; r < from_row - 1 + rows; ++r) {
    std::uint8_t* const row = cells + r * kRowBytes;
    // Unrolled whole: a row is ten 16-byte stores, with no loop around them.
#pragma GCC unroll 8
    for (int k = 0; k < kRowBytes; k += 32) {
      std::memcpy(row + k, block, sizeof block);
      std::memcpy(row + k + 16, block, sizeof block);
    }
  }
}

namespace {

// Text memory's rows 2 to 25 moved up one row. Other programs read the
// shared screen, so the cells really move. Where the processor has AVX2,
// thirty-two bytes a step, each block read before the store that follows it
// (the store lands a row below the block, on bytes already read); else the
// library's move.
constexpr int kMovedBytes = pc::kTextBytes - kRowBytes;
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void MoveRowsUpAvx2(std::uint8_t* text) {
  static_assert(kMovedBytes % (32 * 24) == 0);
  for (int k = 0; k < kMovedBytes; k += 32 * 24) {
#pragma GCC unroll 24
    for (int b = k; b < k + 32 * 24; b += 32) {
      const __m256i block =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + kRowBytes + b));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(text + b), block);
    }
  }
}
#endif

void MoveRowsUp(std::uint8_t* text) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    MoveRowsUpAvx2(text);
    return;
  }
#endif
  std::memmove(text, text + kRowBytes, kMovedBytes);
}

void ScrollUp() {
  auto& s = S();
  s.screen_changed = true;
  if (s.transcript) {
    EmitAllRows();
    // The old top row's slot becomes the new bottom row.
    s.own_top = s.own_top + 1 < pc::kTextRows ? s.own_top + 1 : 0;
    BlankRows(OwnRow(pc::kTextRows), 1, 1, s.attr);
    s.own_used[OwnSlot(pc::kTextRows)] = 0;
  }
  if (GraphicsMode()) {
    graphics::ScrollTextRows();
    return;
  }
  std::uint8_t* t = Text();
  MoveRowsUp(t);
  BlankRows(t, pc::kTextRows, 1, s.attr);
}

}  // namespace

// The transcript's copy blank, its rows back in screen order.
void ResetOwn(std::uint8_t attr) {
  auto& s = S();
  s.own_top = 0;
  BlankRows(s.own, 1, pc::kTextRows, attr);
  std::memset(s.own_used, 0, sizeof s.own_used);
}

// The whole screen blanked: what was written goes out first.
void ClearOwn(std::uint8_t attr) {
  auto& s = S();
  s.screen_changed = true;
  if (!s.transcript) return;
  EmitAllRows();
  ResetOwn(attr);
}

namespace {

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
    std::uint8_t* own = OwnRow(row) + (col - 1) * 2;
    own[0] = static_cast<std::uint8_t>(c);
    own[1] = s.attr;
    NoteOwnColumns(row, col);
  }
  if (!s.direct_video && GraphicsMode()) {
    graphics::DrawTextCell(col, row, static_cast<std::uint8_t>(c), s.attr & 0x0F);
  } else {
    std::uint8_t* cell = Text() + at;
    cell[0] = static_cast<std::uint8_t>(c);
    cell[1] = s.attr;
  }
}

// CR then LF, as Output('\r') and Output('\n') would do them, with one Touch.
void NewLine() {
  const int row = CursorRow();
  Touch(row);
  SetCursor(1, row);
  LineFeed();
}

}  // namespace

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

namespace {

// The characters Output does not put in a cell: CR, LF, BS and BEL.
constexpr bool IsControl(char c) {
  constexpr std::uint32_t kControls = (1U << '\r') | (1U << '\n') | (1U << '\b') | (1U << '\a');
  const auto u = static_cast<unsigned char>(c);
  return u <= '\r' && ((kControls >> u) & 1U) != 0;
}

// The cells of eight characters in attribute `attr`, where none of them is
// below 0Eh (so none is a control); false, with nothing made, otherwise.
bool EightCells(const char* chars, std::uint8_t attr, std::uint8_t* cells) {
#if defined(__SSE2__)
  const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chars));
  const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(c, _mm_set1_epi8(0x0E)), c);
  if ((_mm_movemask_epi8(low) & 0xFF) != 0xFF) return false;
  const __m128i made = _mm_unpacklo_epi8(c, _mm_set1_epi8(static_cast<char>(attr)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), made);
  return true;
#else
  for (int k = 0; k < 8; ++k) {
    if (static_cast<std::uint8_t>(chars[k]) < 0x0E) return false;
  }
  for (int k = 0; k < 8; ++k) {
    cells[2 * k] = static_cast<std::uint8_t>(chars[k]);
    cells[2 * k + 1] = attr;
  }
  return true;
#endif
}

constexpr std::uint32_t kTextLinear = pc::FarPtr{pc::kTextSegment, 0}.linear().value;
constexpr std::uint32_t kCursorLinear = pc::kCursorPage0.linear().value;
static_assert(kTextLinear + pc::kTextBytes <= pc::kMemoryBytes &&
              kCursorLinear + 1 < pc::kMemoryBytes);

// A run's cells on the screen and in the transcript's copy: up to `limit`
// characters, ending at the first control (the first character is none).
// Returns how many.
inline std::size_t PutRun(const char* run, std::size_t limit, std::uint8_t attr,
                          std::uint8_t* screen, std::uint8_t* own) {
  std::size_t n = 0;
  // Eight characters a step while none can be a control (all from 0Eh up):
  // their cells made in one 16-byte block.
  while (n + 8 <= limit) {
    std::uint8_t cells[16];
    if (!EightCells(run + n, attr, cells)) break;
    std::memcpy(screen + 2 * n, cells, sizeof cells);
    std::memcpy(own + 2 * n, cells, sizeof cells);
    n += 8;
  }
  // The rest one at a time.
  while (n < limit && !IsControl(run[n])) {
    const auto ch = static_cast<std::uint8_t>(run[n]);
    screen[2 * n] = ch;
    screen[2 * n + 1] = attr;
    own[2 * n] = ch;
    own[2 * n + 1] = attr;
    ++n;
  }
  return n;
}

// Writes text as Output would, one character at a time, but a run of
// plain characters that stays left of the last column goes into the cells
// at once: one Touch (the same row throughout), one cursor store, the
// transcript's copy written beside the screen.
void OutputText(std::string_view text) {
  auto& s = S();
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const int col = CursorColumn();
    if (IsControl(c) || col >= pc::kTextColumns || (!s.direct_video && GraphicsMode())) {
      Output(c);
      ++i;
      continue;
    }
    const int row = CursorRow();
    const std::size_t limit =
        std::min(static_cast<std::size_t>(pc::kTextColumns - col), text.size() - i);
    Touch(row);
    const std::uint8_t attr = s.attr;
    // The image's memory found once for the cells and the cursor: the
    // stores into the cells could alias what the lookup reads.
    std::uint8_t* const memory = pc::image().memory;
    std::uint8_t* const screen =
        memory + kTextLinear + ((row - 1) * pc::kTextColumns + (col - 1)) * 2;
    // The run ends at the first control character or at the limit: found
    // while the cells are stored (the first character is not a control).
    const char* const run = text.data() + i;
    std::size_t n = 0;
    if (s.transcript) {
      n = PutRun(run, limit, attr, screen, OwnRow(row) + (col - 1) * 2);
      NoteOwnColumns(row, col - 1 + static_cast<int>(n));
    } else {
      do {
        screen[2 * n] = static_cast<std::uint8_t>(run[n]);
        screen[2 * n + 1] = attr;
        ++n;
      } while (n < limit && !IsControl(run[n]));
    }
    // SetCursor's stores, with the memory already found.
    const int column = col + static_cast<int>(n);
    s.cursor_column = column;
    s.cursor_row = row;
    memory[kCursorLinear] = static_cast<std::uint8_t>(column - 1);
    memory[kCursorLinear + 1] = static_cast<std::uint8_t>(row - 1);
    i += n;
  }
}

// OutputText(text) then NewLine() where the text starts with a plain
// character and stays left of the last column, in text mode with the
// transcript kept (a line PRINT ends): the row and column found once, the
// cursor stored as the two would store it. False, with nothing done,
// elsewhere.
bool RunThenNewLine(std::string_view text) {
  auto& s = S();
  const int col = CursorColumn();
  if (!s.transcript || text.empty() || IsControl(text[0]) ||
      text.size() > static_cast<std::size_t>(pc::kTextColumns - col) || GraphicsMode()) {
    return false;
  }
  const int row = CursorRow();
  Touch(row);
  std::uint8_t* const screen =
      pc::image().memory + kTextLinear + ((row - 1) * pc::kTextColumns + (col - 1)) * 2;
  const std::size_t n =
      PutRun(text.data(), text.size(), s.attr, screen, OwnRow(row) + (col - 1) * 2);
  NoteOwnColumns(row, col - 1 + static_cast<int>(n));
  SetCursor(col + static_cast<int>(n), row);
  if (n < text.size()) {
    // A control inside: the rest as OutputText goes on with it.
    OutputText(text.substr(n));
    NewLine();
    return true;
  }
  // NewLine's steps: its row is touched already (the only one touched).
  SetCursor(1, row);
  if (row < pc::kTextRows) {
    SetCursor(1, row + 1);
  } else {
    ScrollUp();
  }
  return true;
}

}  // namespace

}  // namespace internal

using namespace internal;

// ---- Cursor --------------------------------------------------------------------------

void GotoXY(int column, int row) {
  if (column < 1 || column > pc::kTextColumns || row < 1 || row > pc::kTextRows) return;
  if (column != CursorColumn() || row != CursorRow()) LeaveLines();
  SetCursor(column, row);
}
int WhereX() { return CursorColumn(); }
int WhereY() { return CursorRow(); }
CursorPosition WhereXY() { return {CursorColumn(), CursorRow()}; }
void SetCursorVisible(bool visible) { pc::image().host.cursor_hidden = visible ? 0 : 1; }

// ---- Output -----------------------------------------------------------------------------

void SetDirectVideo(bool on) { S().direct_video = on; }
bool DirectVideo() { return S().direct_video; }

void WriteChar(char c) {
  Output(c);
  MaybePresent();
}

void Write(std::string_view text) {
  OutputText(text);
  MaybePresent();
}

void WriteLine(std::string_view text) {
  OutputText(text);
  NewLine();
  MaybePresent();
}

void WriteParts(std::string_view text, std::size_t split, bool line_end) {
  auto& s = S();
  if (s.on_terminal || Recording()) {
    // Each call may present a frame: made one by one.
    Write(text.substr(0, split));
    Write(text.substr(split));
    if (line_end) WriteLine();
    return;
  }
  // MaybePresent does nothing here: the writes are one run of the text.
  if (line_end && RunThenNewLine(text)) return;
  OutputText(text);
  if (line_end) NewLine();
}

}  // namespace vorna::console
