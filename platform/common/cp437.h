// Code page 437 and Unicode: the glyph of every byte, the way back for
// characters typed on a UTF-8 terminal or read from a UTF-8 statement list,
// and a row of text cells as UTF-8 (the transcript, `vorna screen`).
#pragma once

#include <cstdint>

namespace vorna {

// The Unicode code point shown for a code page 437 byte (00h shows as a blank).
std::uint32_t Cp437ToCodePoint(std::uint8_t c);
// The UTF-8 text of a code page 437 byte (NUL-terminated, 1 to 3 bytes).
const char* Cp437Utf8(std::uint8_t c);
// The code page 437 byte for a code point, or -1 when it has none.
int CodePointToCp437(std::uint32_t code_point);

// A row of text cells (character, attribute): the number of columns up to
// its last character that is not blank (space or 00h), at most `columns`.
int UsedColumns(const std::uint8_t* cells, int columns);
// The most bytes RowUtf8 writes for `columns` cells (3 a glyph at the most).
constexpr int RowUtf8Bytes(int columns) { return columns * 3; }
// The characters of a row's first `columns` cells as UTF-8 text, the
// trailing blanks cut, into `out` (room for RowUtf8Bytes(columns) bytes; not
// NUL-terminated). Returns the number of bytes written. No heap: the
// transcript encodes a row for every line a program writes.
int RowUtf8(const std::uint8_t* cells, int columns, char* out);

}  // namespace vorna
