// The word reader: statement preparation (upper case outside quotes, marks
// spaced), the executor's one-word-at-a-time reading with its helpers, and
// the whole-line reading with columns that tools use.
#include "runtime/words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "eval/eval.h"
#include "platform/common/byte_blocks.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {

namespace {

// Each of 16 bits as a byte of all ones (bit i to byte i), eight bits a
// table entry.
constexpr auto kBytesOfBits = [] {
  std::array<std::uint64_t, 256> table{};
  for (std::size_t bits = 0; bits < 256; ++bits) {
    for (int i = 0; i < 8; ++i) {
      if ((bits >> i) & 1) table[bits] |= std::uint64_t{0xff} << (8 * i);
    }
  }
  return table;
}();

inline blocks::Chars16 BytesOfBits(unsigned bits) {
  return std::bit_cast<blocks::Chars16>(
      std::array<std::uint64_t, 2>{kBytesOfBits[bits & 0xffu], kBytesOfBits[(bits >> 8) & 0xffu]});
}

// "a"-"z" moved to the bottom of the signed range (the test is one signed
// compare): 'a' + kToLetters is -128.
constexpr std::uint8_t kToLetters = 0x80 - 'a';
constexpr std::int8_t kPastLetters = -128 + 26;

// The word of the prepared statement s[0, n) that starts at the first
// non-blank from `i` on, its characters appended to out[length_out...] as
// they are passed (cut at the capacity); `i` is left at its end, a blank
// outside quotes or n (a quote runs to its closing quote or to the end).
// Returns where the word starts.
inline int MoveWord(const char* s, int n, int& i, char* out, int& length_out) {
  while (i < n && s[i] == ' ') ++i;
  const int start = i;
  bool quoted = false;
  for (; i < n; ++i) {
    const char c = s[i];
    if (c == ' ' && !quoted) break;
    quoted ^= c == '"';
    if (length_out < Text255::kCapacity) out[length_out++] = c;
  }
  return start;
}

constexpr bool IsMark(char c) { return c == ',' || c == ':' || c == ';' || c == '['; }

}  // namespace

Text255 NormaliseStatement(const Text255& text) {
  Text255 out;
  NormaliseStatement(text, out);
  return out;
}

void NormaliseStatement(const Text255& source, Text255& t) {
  // Written straight into its place; a statement prepared into itself is
  // read from a copy.
  const Text255 copy = &source == &t ? source : Text255();
  const Text255& text = &source == &t ? copy : source;
  // Sixteen characters a step where the buffer holds them (one vector
  // compare per test): letters outside quotes upper-cased, and the first
  // mark's place noted. A quote opens or closes at itself, so the letters
  // within quotes are those after an odd number of quotes (a running XOR
  // of the quotes' bits). The bytes past the end are tested but never
  // counted.
  t.length = text.length;
  const int n = text.size();
  int first_mark = Text255::kCapacity;
  unsigned inside = 0;  // all ones while a quote is open at a block's start
  int k = 0;
  for (; k < n && k + 16 <= Text255::kCapacity; k += 16) {
    blocks::Chars16 x;
    std::memcpy(&x, text.chars + k, 16);
    const unsigned kept = n - k >= 16 ? 0xffffu : (1u << (n - k)) - 1;
    blocks::Chars16 fold = std::bit_cast<blocks::Chars16>(std::bit_cast<blocks::SignedChars16>(
                                                              x + kToLetters) < kPastLetters) &
                           0x20;
    if (const unsigned quotes = blocks::MarkedBits(x == '"') & kept; (quotes | inside) != 0)
        [[unlikely]] {
      unsigned within = quotes;
      within ^= within << 1;
      within ^= within << 2;
      within ^= within << 4;
      within ^= within << 8;
      within = (within ^ inside) & 0xffffu;
      fold &= BytesOfBits(~within & 0xffffu);
      inside = (within & 0x8000u) != 0 ? 0xffffu : 0;
    }
    x ^= fold;
    std::memcpy(t.chars + k, &x, 16);
    if (first_mark > k) {
      const unsigned marks = blocks::MarkedBits((x == ',') | ((x | 1) == ';') | (x == '[')) & kept;
      if (marks != 0) first_mark = k + __builtin_ctz(marks);
    }
  }
  // The last few characters of a long statement, one at a time.
  for (bool in = inside != 0; k < n; ++k) {
    char c = text.chars[k];
    if (c == '"') in = !in;
    if (!in && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    t.chars[k] = c;
    if (first_mark > k && IsMark(c)) first_mark = k;
  }
  if (first_mark >= n) return;
  if (n + 2 * (n - first_mark) <= Text255::kCapacity) {
    // Nothing can be cut at the capacity: one pass from the first mark on
    // gives what the edits below give, written in place from a copy of
    // what follows the text kept.
    char rest[Text255::kCapacity];
    const int count = n - first_mark;
    std::memcpy(rest, t.chars + first_mark, static_cast<std::size_t>(count));
    int length = first_mark;
    for (int i = 0; i < count; ++i) {
      const char c = rest[i];
      if (c == '[') {
        while (length > 0 && t.chars[length - 1] == ' ') --length;
        t.chars[length++] = c;
      } else if (c == ',' || c == ':' || c == ';') {
        t.chars[length] = ' ';
        t.chars[length + 1] = c;
        t.chars[length + 2] = ' ';
        length += 3;
      } else {
        t.chars[length++] = c;
      }
    }
    t.length = static_cast<std::uint8_t>(length);
    return;
  }
  ++first_mark;  // 1-based from here
  // A long statement: each edit in turn, cut at the capacity as it goes.
  int i = first_mark;
  while (i <= t.size()) {
    const char c = t.At(i);
    if (c == '[') {
      while (i > 1 && t.At(i - 1) == ' ') {
        t.Delete(i - 1, 1);
        --i;
      }
      ++i;
    } else if (c == ',' || c == ':' || c == ';') {
      t.Insert(" ", i);
      t.Insert(" ", i + 2);
      i += 3;
    } else {
      ++i;
    }
  }
}

// Words are read from the statement as NormaliseStatement left it, upper
// case outside quotes; a word ends only at a space outside quotes, so every
// word starts outside quotes and a text joined from words is upper case
// outside its quotes too: it needs no second case-fold.
std::string_view NextWordView() {
  ScanState& scan = State().scan;
  const Text255& t = scan.statement_text;
  const int at = scan.scan_position - 1;
  if (at >= 0 && at < t.size() && IsOneCharWord(t.chars[at])) {
    scan.scan_position = static_cast<std::int16_t>(at + 2);
    return {t.chars + at, 1};
  }
  const WordBounds w = ScanBlankEndedWord(t.chars, t.size(), at);
  scan.scan_position = static_cast<std::int16_t>(w.end + 1);
  return {t.chars + w.start, static_cast<std::size_t>(w.end - w.start)};
}

void FirstWord(Text255& word) {
  // The usual first word (a keyword: no blank before it, no quote in it,
  // no one-character word) ends at the first blank of the first sixteen
  // characters or at the end; anything else is read as NextWord reads it.
  ScanState& scan = State().scan;
  const Text255& t = scan.statement_text;
  const int n = t.size();
  if (eval::Eval().fast_paths && scan.scan_position == 1 && n > 0 && t.chars[0] != ' ' &&
      !IsOneCharWord(t.chars[0])) {
    blocks::Chars16 x;
    std::memcpy(&x, t.chars, 16);
    const unsigned kept = n >= 16 ? 0xffffu : (1u << n) - 1;
    const unsigned blanks = blocks::MarkedBits(x == ' ') & kept;
    const unsigned quotes = blocks::MarkedBits(x == '"') & kept;
    const int end = blanks != 0 ? __builtin_ctz(blanks) : (n <= 16 ? n : 0);
    if (end > 0 && (quotes & ((1u << end) - 1)) == 0) {
      word.length = static_cast<std::uint8_t>(end);
      MoveChars(word.chars, t.chars, static_cast<std::size_t>(end));
      scan.scan_position = static_cast<std::int16_t>(end + 1);
      return;
    }
  }
  NextWord(word);
}

void NextWord(Text255& word) {
  const std::string_view w = NextWordView();
  word.length = static_cast<std::uint8_t>(w.size());
  MoveChars(word.chars, w.data(), w.size());
}

Text255 NextWord() {
  Text255 word;
  NextWord(word);
  return word;
}

bool ExpectWord(const Text255& expected) {
  const std::string_view word = NextWordView();
  if (word == expected.view()) return true;  // the usual case, whatever the letters
  // Without letters the expected word is its own upper-case form, and only
  // the same word upper-cases to it (the usual "=" of LET).
  const bool letters = std::any_of(expected.chars, expected.chars + expected.size(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (!letters && word == expected.view()) return true;
  const Text255 want = eval::UpperCaseOutsideQuotes(expected);
  if (letters && eval::UpperCaseOutsideQuotes(Text255(word)) == want) return true;
  Text255 message = want;
  message.Append(" expected.");
  FailStatement(message.view());
  return false;
}

std::string_view JoinWordsThrough(Text255& joined, std::string_view stop, bool blank_after,
                                  bool with_stop) {
  ScanState& scan = State().scan;
  const Text255& t = scan.statement_text;
  const char* const s = t.chars;
  const int n = t.size();
  int i = scan.scan_position - 1;
  if (i < 0 || (i < n && IsOneCharWord(s[i]))) {
    // A word of one character is read only right at the reading position;
    // after a word that ended at a blank (all but these) it never is.
    for (;;) {
      const std::string_view w = NextWordView();
      const bool last = w.empty() || w == stop;
      if (!last || with_stop) {
        joined.Append(w);
        if (blank_after) joined.Append(' ');
      }
      if (last) return w;
    }
  }
  // Words end at blanks outside quotes; a quote runs to its closing quote
  // or to the end, which one switch across the word follows. Each word's
  // characters go into `joined` as they are passed.
  // The length is kept in a local: the characters written could alias it.
  const auto stop_length = static_cast<int>(stop.size());
  char* const out = joined.chars;
  int length_out = joined.length;
  for (;;) {
    const int kept = length_out;
    const int start = MoveWord(s, n, i, out, length_out);
    const int length = i - start;
    bool last = length == 0;
    if (length == stop_length) {
      int k = 0;
      while (k < length && s[start + k] == stop[static_cast<std::size_t>(k)]) ++k;
      last = last || k == length;
    }
    if (last && !with_stop) {
      length_out = kept;
    } else if (blank_after && length_out < Text255::kCapacity) {
      out[length_out++] = ' ';
    }
    if (last) {
      joined.length = static_cast<std::uint8_t>(length_out);
      scan.scan_position = static_cast<std::int16_t>(i + 1);
      return {s + start, static_cast<std::size_t>(length)};
    }
  }
}

Text255 JoinWordsUntil(Text255& word, std::string_view stop) {
  Text255 joined;
  // The usual item: one word without quotes, then a one-character stop or
  // the end (a channel number, a PRINT item). JoinWordsThrough reads the
  // same words; anything else is left to it.
  const ScanState& scan = State().scan;
  const char* const s = scan.statement_text.chars;
  const int n = scan.statement_text.size();
  const int at = scan.scan_position - 1;
  if (eval::Eval().fast_paths && stop.size() == 1 && at >= 0 && at < n && s[at] == ' ') {
    int i = at;
    while (i < n && s[i] == ' ') ++i;
    const int start = i;
    while (i < n && s[i] != ' ' && s[i] != '"') ++i;
    const int end = i;
    if (end - start == 1 && s[start] == stop[0] && (end == n || s[end] == ' ')) {
      // The stop itself first: nothing joined.
      word.Assign(stop);
      State().scan.scan_position = static_cast<std::int16_t>(end + 1);
      return joined;
    }
    while (i < n && s[i] == ' ') ++i;
    if (end > start && (end == n || s[end] == ' ') &&
        (i == n || (s[i] == stop[0] && (i + 1 == n || s[i + 1] == ' ')))) {
      joined.Assign(std::string_view(s + start, static_cast<std::size_t>(end - start)));
      word.Assign(std::string_view(s + i, i == n ? 0 : 1));
      State().scan.scan_position = static_cast<std::int16_t>(i == n ? n + 1 : i + 2);
      return joined;
    }
  }
  word.Assign(JoinWordsThrough(joined, stop, false, false));
  return joined;
}

Text255 JoinRemainingWords(Text255& word) {
  // The words joined are the rest of the statement without the blanks
  // between them: every blank outside quotes. A word starts outside
  // quotes, and a quote opened in a word runs to its closing quote or to
  // the end, so one walk that follows the quotes drops the same blanks.
  ScanState& scan = State().scan;
  const Text255& t = scan.statement_text;
  Text255 joined;
  const int at = std::max(scan.scan_position - 1, 0);
  bool quoted = false;
  int length = 0;  // a local: the characters written could alias the text's length
  const char* const s = t.chars;
  char* const out = joined.chars;
  for (int i = at; i < t.size(); ++i) {
    const char c = s[i];
    if (c == '"') quoted = !quoted;
    if (c != ' ' || quoted) out[length++] = c;
  }
  joined.length = static_cast<std::uint8_t>(length);
  scan.scan_position = static_cast<std::int16_t>(std::max(at, t.size()) + 1);
  word.Clear();
  return joined;
}

PreparedLine PrepareLine(std::string_view line) {
  // The same edits as NormaliseStatement, one character at a time.
  PreparedLine out;
  out.text.reserve(line.size() + line.size() / 2);
  out.columns.reserve(out.text.capacity());
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    const int column = static_cast<int>(i) + 1;
    if (c == '"') quoted = !quoted;
    if (!quoted && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '[') {
      while (!out.text.empty() && out.text.back() == ' ') {
        out.text.pop_back();
        out.columns.pop_back();
      }
    }
    const bool spaced = c == ',' || c == ':' || c == ';';
    if (spaced) {
      out.text.push_back(' ');
      out.columns.push_back(column);
    }
    out.text.push_back(c);
    out.columns.push_back(column);
    if (spaced) {
      out.text.push_back(' ');
      out.columns.push_back(column);
    }
  }
  return out;
}

std::vector<LineWord> ReadWords(const PreparedLine& line) {
  std::vector<LineWord> words;
  const char* const s = line.text.data();
  const int length = static_cast<int>(line.text.size());
  int at = 0;
  for (;;) {
    const WordBounds w = ScanWord(s, length, at);
    if (w.start == w.end) return words;
    words.push_back(
        LineWord{std::string_view(s + w.start, static_cast<std::size_t>(w.end - w.start)), w.start,
                 line.columns[static_cast<std::size_t>(w.start)]});
    at = w.end;
  }
}

}  // namespace vorna::runtime
