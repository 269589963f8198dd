// A document as the editor holds it (UTF-8, lines ended by LF, CR LF or CR)
// and as the checker reads it (code page 437, one byte a character):
// lines, UTF-16 positions, and the characters the PC cannot show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorna::lsp {

// Where each line begins, in bytes; a text of n line breaks has n + 1 lines.
std::vector<std::size_t> LineStarts(std::string_view text);

// Line `line` (0-based) without its line break; empty past the end.
std::string_view LineAt(std::string_view text, const std::vector<std::size_t>& starts,
                        std::size_t line);

// The byte offset in a UTF-8 line of a UTF-16 column; a column inside a
// surrogate pair or past the end is taken to the next character or the end.
std::size_t Utf16ToByte(std::string_view line, std::size_t column);
// The UTF-16 column of a byte offset in a UTF-8 line.
std::size_t ByteToUtf16(std::string_view line, std::size_t byte);

// Maps character columns (one per code point, as the checker counts them)
// of one line to UTF-16 columns; lines of plain ASCII need no table.
struct ColumnMap {
  bool ascii = true;
  std::vector<std::uint32_t> utf16;  // per character: its UTF-16 column; one more at the end
};
ColumnMap MapColumns(std::string_view line);
std::size_t CharToUtf16(const ColumnMap& map, std::size_t char_column);

// A character of the document that code page 437 has no form for.
struct Unmapped {
  std::size_t line = 0;         // 0-based
  std::size_t char_column = 0;  // 0-based, in characters
  std::uint32_t code_point = 0;
  std::string utf8;  // the character as written (U+FFFD for bytes that are no UTF-8)
};

// The document as the checker reads it: one line per editor line joined by
// LF, each character one byte of code page 437. A character without a form
// becomes "?" as the loader reads it (listed in *unmapped, at most
// `max_unmapped` of them), so the columns of everything else stay put.
std::string CheckerText(std::string_view text, std::vector<Unmapped>* unmapped,
                        std::size_t max_unmapped);

}  // namespace vorna::lsp
