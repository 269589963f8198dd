// The word reader: how a prepared statement falls into words. The executor
// reads one word at a time from its statement (NextWord); tools read a whole
// line as written into words that keep their columns (ReadWords). Both take
// each word's bounds from ScanWord, so they cannot split differently.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vorna::runtime {

// "," ";" "<" "=" ">": a word of its own where a word starts on one right at
// the reading position (the statement's start, or just behind another).
constexpr bool IsOneCharWord(char c) {
  return c == ',' || c == ';' || c == '<' || c == '=' || c == '>';
}

struct WordBounds {
  int start = 0;  // 0-based, in the prepared text
  int end = 0;    // one past the word; the reading goes on from here
};

// The word that starts at the first non-blank at or after `at` (0-based)
// in the prepared text s[0, length): empty (start == end == length) at the
// end. A word ends only at a blank outside quotes; a quoted part runs to its
// closing quote, blanks and all.
inline WordBounds ScanBlankEndedWord(const char* s, int length, int at) {
  int i = at < 0 ? 0 : at;
  while (i < length && s[i] == ' ') ++i;
  const int start = i;
  while (i < length && s[i] != ' ') {
    if (s[i] == '"') {
      const void* closing = std::memchr(s + i + 1, '"', static_cast<std::size_t>(length - i - 1));
      i = closing == nullptr ? length : static_cast<int>(static_cast<const char*>(closing) - s) + 1;
    } else {
      ++i;
    }
  }
  return {start, i};
}

// The word read at `at`: a one-character word right there, else the word
// that ends at a blank.
inline WordBounds ScanWord(const char* s, int length, int at) {
  if (at >= 0 && at < length && IsOneCharWord(s[at])) return {at, at + 1};
  return ScanBlankEndedWord(s, length, at);
}

// A line prepared as the executor prepares a statement (upper case outside
// quotes, "," ":" ";" spaced, blanks before "[" dropped), without the
// executor's cut at 255 characters, and where each character came from.
struct PreparedLine {
  std::string text;
  std::vector<int> columns;  // 1-based column in the line as written, per character of text
};
PreparedLine PrepareLine(std::string_view line);

struct LineWord {
  std::string_view text;  // into PreparedLine::text
  int at = 0;             // 0-based start in PreparedLine::text
  int column = 0;         // 1-based column of its first character as written
};
// Every word of a prepared line, in order.
std::vector<LineWord> ReadWords(const PreparedLine& line);

}  // namespace vorna::runtime
