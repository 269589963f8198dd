// Operations the files of the runtime share among themselves: the statement
// handlers of the keyword dispatch and the small word-reading helpers.
//
// Every handler takes the executor's current word by reference: the words it
// reads replace it, since the closing keywords are tested against the last
// word a handler read. A handler returns false when the statement failed
// (the error is recorded) and the executor must return at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "eval/number_text.h"
#include "eval/real48.h"
#include "platform/common/byte_blocks.h"
#include "platform/common/text.h"

namespace vorna::runtime {

// ---- Word reading -----------------------------------------------------------------
// The statement's first word, read as NextWord reads it from the start.
void FirstWord(Text255& word);
// Words joined without blanks up to the word `stop` (dropped) or the end of
// the statement; `word` is left on the last word read ("" at the end).
Text255 JoinWordsUntil(Text255& word, std::string_view stop);
// Words read and appended to `joined` (each followed by a blank when
// `blank_after`) up to the word `stop` or the empty word at the end, which
// is appended too when `with_stop`; returns that last word.
std::string_view JoinWordsThrough(Text255& joined, std::string_view stop, bool blank_after,
                                  bool with_stop);
// All remaining words joined without blanks.
Text255 JoinRemainingWords(Text255& word);
inline bool AtStatementEnd(const Text255& word) { return word.empty(); }

// Characters that continue a name: a match of a stored name inside an
// expression must not be preceded or followed by one of them. A table, as
// every expression is scanned for names character by character.
inline constexpr auto kNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                         (c >= '0' && c <= '9') || c == '$' || c == '_';
  }
  return table;
}();
inline bool IsNameChar(char c) { return kNameChars[static_cast<std::uint8_t>(c)]; }

// Text255::Find for the short texts of a statement's parts (a needle of
// one character or more), without a library call for every look: the
// places of the needle's first character sixteen at a time while the
// buffer holds them, then one at a time.
inline int FindShort(const Text255& text, std::string_view needle) {
  const int n = text.size();
  const auto m = static_cast<int>(needle.size());
  const auto rest_matches = [&text, needle, m](int i) {
    int k = 1;
    while (k < m && text.chars[i + k] == needle[static_cast<std::size_t>(k)]) ++k;
    return k == m;
  };
  int i = 0;
  for (; i + m <= n && i + 16 <= Text255::kCapacity; i += 16) {
    const int left = n - m + 1 - i;  // places where the needle still fits
    unsigned places =
        blocks::MarkedBits(blocks::Load16(text.chars + i) == static_cast<std::uint8_t>(needle[0])) &
        (left >= 16 ? 0xffffu : (1u << left) - 1);
    for (; places != 0; places &= places - 1) {
      if (const int at = i + __builtin_ctz(places); rest_matches(at)) return at + 1;
    }
  }
  for (; i + m <= n; ++i) {
    if (text.chars[i] == needle[0] && rest_matches(i)) return i + 1;
  }
  return 0;
}

// ---- PRINT ------------------------------------------------------------------------
// PRINT's number form (PrintNumberText) worked out one digit at a time from
// the cut digits; `whole` when the value prints without decimals.
Text255 DigitWalkText(double value, bool whole);

// ---- Programs ---------------------------------------------------------------------
// Where a built program keeps its statement list: opens `path` (fd, to be
// closed by the caller) and finds the list's offset and length from the
// trailer; false with the message ReadAttachedList gives.
bool LocateAttachedList(const std::string& path, int* fd, std::uint64_t* offset,
                        std::uint64_t* length, std::string* error);

// ---- Variables --------------------------------------------------------------------
void ResetVariables();
// SetVariable for a name already without blanks and upper-cased.
// Both return the slot stored into, or -1 when the store was full.
int SetCanonicalVariable(std::string_view name, const Text255& value);
// The same without a trace line: the runtime's own stores (start values,
// INKEY$ and KEYPRESSED before every word), which no statement asked for.
int StoreVariable(std::string_view name, const Text255& value);
// Slot of a stored name (without blanks, upper-cased, cut to 22), or -1;
// the second form for a caller that has the name's hash already.
int FindVariableSlot(std::string_view name);
int FindVariableSlot(std::string_view name, std::uint32_t hash);
// The hash the name index is built on (FNV-1a), one character at a time.
constexpr std::uint32_t kNameHashStart = 2166136261u;
constexpr std::uint32_t NameHashStep(std::uint32_t h, char c) {
  return (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
}
inline std::uint32_t NameHash(std::string_view name) {
  std::uint32_t h = kNameHashStart;
  for (const char c : name) h = NameHashStep(h, c);
  return h;
}
// 1-based position of the "]" that matches the "[" at `open`, or 0.
int MatchingBracket(const Text255& text, int open);

// ---- SHELL ------------------------------------------------------------------------
// The command line given to the command processor for the command `text`:
// each double-quoted run becomes one single-quoted word, each character
// whose `literal` byte is non-zero (it came from a text value) is passed
// single-quoted too, and everything else stands as it is. `literal` may be
// shorter than `text` (missing bytes count as zero).
std::string ShellCommandLine(std::string_view text, std::string_view literal);

// ---- Numbers ----------------------------------------------------------------------
// An argument text rewritten by SubstituteVariables and evaluated (through
// the store's shortcut where it gives the same; see values_shortcut.cpp).
eval::Real48 EvaluateArgument(const Text255& text);
// EvaluateArgument's result for a text that is one stored name holding a
// plain number (most PRINT items), found without building a shape; false
// (nothing changed) for any other text or with the shortcuts off.
bool LoneNameAsNumber(const Text255& text, eval::Real48* value);
// Records beside a stored value in StoredNumberForm (" " or "-", then 16
// characters) what its digits read as, so that reading it back needs no
// reading of the text (slot -1: nothing stored).
void NoteStoredNumber(int slot, const Text255& text, eval::NumberRun digits);
// What EvaluateNumeric(GetVariable(name)) gives, when the name is stored
// and its value is a plain number; false otherwise (nothing done).
bool VariableAsNumber(std::string_view name, eval::Real48* value);
// Both sides of a comparison, rewritten and evaluated as RunIf does (the
// right side first); false when the shortcut cannot show that it gives the
// same as the text path (nothing done).
bool EvaluateComparedSides(std::string_view left, std::string_view right, eval::Real48* left_value,
                           eval::Real48* right_value);
std::int32_t RoundArgument(const Text255& text);

// ---- Handlers ---------------------------------------------------------------------
bool RunIf(Text255& word);
bool RunRun(Text255& word);
bool RunBreak(Text255& word);
[[noreturn]] void RunStop();
bool RunDim(Text255& word);
bool RunLet(Text255& word);
void RunRandomize();

bool RunPrint(Text255& word);
bool RunCls(Text255& word);
bool RunInk(Text255& word);
bool RunPaper(Text255& word);
bool RunGotoXY(Text255& word);
bool RunBeep(Text255& word);

bool RunOpen(Text255& word);
bool RunClose(Text255& word);
bool RunRead(Text255& word);
bool RunWrite(Text255& word);
void ResetChannels();

bool RunShell(Text255& word);
bool RunInput(Text255& word);

bool RunScreen(Text255& word);
bool RunLine(Text255& word);
bool RunRectangle(Text255& word);
bool RunCircle(Text255& word);
bool RunPoint(Text255& word);

}  // namespace vorna::runtime
