// What the files of `vorna check` share: the state of one check, the words
// of the line being checked, and the helpers each file offers the others.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/words.h"
#include "tools/vorna/check.h"

namespace vorna::tools::check {

constexpr int kMaxStatement = 255;
constexpr int kNameLength = 22;
constexpr int kMaxVariables = runtime::kLastUsableSlot + 1;

struct Word {
  std::string text;  // as the executor reads it: upper case outside quotes
  int column = 0;    // 1-based column of its first character as written
  int at = 0;        // 0-based start in the prepared line
};

// Origin of a stored name: as first written, and the line that stored it
// (0: stored before the program starts).
struct NameOrigin {
  std::string full;
  int line = 0;
};

// Channel directions opened so far, as bits.
enum ChannelUse : std::uint8_t { kOpenedForReading = 1, kOpenedForWriting = 2 };

// Everything the check of one list keeps: the findings, the names stored so
// far (by their first 22 characters), the channels opened so far, and the
// words of the current line.
struct CheckState {
  std::vector<Finding> findings;
  std::map<std::string, NameOrigin> names;
  bool store_full = false;  // a name beyond the 151 was reported
  std::set<std::string> long_names;
  std::set<std::string> clashes;
  std::map<long, std::uint8_t> channels;  // constant channel number -> ChannelUse bits
  int line = 0;
  runtime::PreparedLine prepared;
  std::vector<Word> words;
  std::vector<bool> quotes_checked;                  // per word: are names in its quotes replaced?
  std::vector<std::pair<std::string, int>> defined;  // names this line stores, and their columns
  std::set<std::string> held;  // names that statements kept in texts store when RUN
};

// ---- Reporting (check_report.cpp) ---------------------------------------------------
// A finding from `column` to before `end_column` of the line as written; the
// severity follows from the code.
void Report(CheckState& s, int column, int end_column, std::string_view code, std::string message);
// A finding that covers a whole word.
void ReportWord(CheckState& s, const Word& w, std::string_view code, std::string message);
// The column as written of character `offset` of word w.
int ColumnOf(const CheckState& s, const Word& w, std::size_t offset);

// ---- Names (check_names.cpp) --------------------------------------------------------
bool IsNumberLiteral(std::string_view s);
// A whole number the way the runtime rounds one: halves away from zero.
long RoundedLiteral(std::string_view s);
std::string Cut(std::string_view name);
// Names stored by this line, entered into the table after the line.
void DefineLater(CheckState& s, std::string name, int column);
void Define(CheckState& s, const std::string& name, int column);
// A text variable may hold a statement that RUN runs later: the names its
// LET, READ and INPUT store are taken as stored, whenever that happens.
void NoteHeldStatement(CheckState& s, std::string_view text);
// A name that was never stored stops the calculation where it stands.
void CheckNumericWord(CheckState& s, const Word& w);
// Stored names inside the quoted texts of this line.
void CheckQuotedNames(CheckState& s);

// ---- Expressions (check_expressions.cpp) --------------------------------------------
int EditDistance(std::string_view a, std::string_view b);
// The keyword a mistyped word most likely meant, or "".
std::string_view NearestKeyword(std::string_view word);
// Words [from, to) as one expression: unknown function names, missing
// commas between arguments and, in numeric ones, two operators in a row and
// names never stored.
void CheckExpression(CheckState& s, std::size_t from, std::size_t to, bool numeric);
// Whether the words [from, to) joined make a text expression, as the runtime decides.
bool IsTextExpressionWords(const CheckState& s, std::size_t from, std::size_t to);

}  // namespace vorna::tools::check
