// `vorna check`: a static look at a statement list. Each line is split into
// words as the executor splits a prepared statement (blanks outside quotes,
// "," ";" ":" on their own, an index joined to its name), and the words are
// walked the way the keyword dispatch would walk them, without running
// anything. Columns refer to the line as written.
#include "tools/vorna/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "eval/case.h"
#include "runtime/keywords.h"
#include "runtime/runtime.h"
#include "tools/vorna/run_build.h"

namespace vorna::tools {
namespace {

constexpr int kMaxStatement = 255;
constexpr int kNameLength = 22;
constexpr int kMaxVariables = runtime::kLastUsableSlot + 1;
constexpr int kLowestChannel = 0;
constexpr int kHighestChannel = runtime::kChannelCount - 1;

// Names the runtime stores before the first statement runs: the predefined
// colours and modes, then INKEY$ and KEYPRESSED on the first word.
constexpr std::string_view kStartNames[] = {
    "VGAHI",     "TEXT",         "FLASHING",    "BLACK",    "BLUE",         "GREEN",
    "CYAN",      "RED",          "MAGENTA",     "BROWN",    "LIGHTGRAY",    "DARKGRAY",
    "LIGHTBLUE", "LIGHTGREEN",   "LIGHTCYAN",   "LIGHTRED", "LIGHTMAGENTA", "YELLOW",
    "WHITE",     "MCGA_SEGMENT", "TXT_SEGMENT", "INKEY$",   "KEYPRESSED"};

struct Word {
  std::string text;  // upper case outside quotes, as the executor sees it
  int column = 0;    // 1-based column of its first character
};

// The characters a variable name is made of; a stored name is replaced only
// where neither neighbour is one of them.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
         c == '_';
}

bool IsSeparator(char c) { return c == ',' || c == ';' || c == ':'; }

std::string Prepared(std::string_view line) {
  std::string out(line);
  // The runtime's own case rule; a line over 255 characters is refused by
  // the loader anyway, so its tail only needs to be readable here.
  const Text255 head = eval::UpperCaseOutsideQuotes(Text255(line));
  std::copy(head.view().begin(), head.view().end(), out.begin());
  return out;
}

std::vector<Word> SplitWords(const std::string& text) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    if (IsSeparator(c)) {
      words.push_back(Word{std::string(1, c), static_cast<int>(i) + 1});
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool quoted = false;
    while (i < text.size() && (quoted || (text[i] != ' ' && !IsSeparator(text[i])))) {
      if (text[i] == '"') quoted = !quoted;
      ++i;
    }
    std::string word = text.substr(start, i - start);
    // Blanks before "[" are removed by preparation: A [2] is the word A[2].
    if (word[0] == '[' && !words.empty() && !IsSeparator(words.back().text[0])) {
      words.back().text += word;
    } else {
      words.push_back(Word{word, static_cast<int>(start) + 1});
    }
  }
  return words;
}

int EditDistance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The keyword a mistyped word most likely meant, or "".
std::string_view NearestKeyword(std::string_view word) {
  if (word.size() < 3 ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return {};
  }
  std::string_view best;
  int best_distance = word.size() >= 7 ? 3 : 2;  // one edit, two in long words
  auto consider = [&](std::string_view keyword) {
    if (keyword.size() < 2) return;
    const int d = EditDistance(word, keyword);
    if (d < best_distance) {
      best_distance = d;
      best = keyword;
    }
  };
  for (std::string_view k : runtime::kChainKeywords) consider(k);
  for (std::string_view k : runtime::kClosingKeywords) consider(k);
  return best;
}

bool IsNumberLiteral(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i < s.size() && s[i] == '.') ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i == s.size() && i > digits && s.substr(digits) != ".";
}

// A whole number the way the runtime rounds one: halves away from zero.
long RoundedLiteral(std::string_view s) {
  return std::lround(std::strtod(std::string(s).c_str(), nullptr));
}

std::string Cut(std::string_view name) { return std::string(name.substr(0, kNameLength)); }

// Origin of a stored name: as first written, and the line that stored it
// (0: stored before the program starts).
struct NameOrigin {
  std::string full;
  int line = 0;
};

// Everything the check of one list keeps: the findings, the names stored so
// far (by their first 22 characters), and the words of the current line.
struct CheckState {
  std::vector<Finding> findings;
  std::map<std::string, NameOrigin> names;
  std::set<std::string> long_names;
  std::set<std::string> clashes;
  int line = 0;
  std::vector<Word> words;
  std::vector<bool> quotes_checked;                  // per word: are names in its quotes replaced?
  std::vector<std::pair<std::string, int>> defined;  // names this line stores, and their columns
  std::set<std::string> held;  // names that statements kept in texts store when RUN
};

void CheckRange(CheckState& s, std::size_t begin, std::size_t end);

void Report(CheckState& s, int column, std::string message) {
  s.findings.push_back(Finding{s.line, column, std::move(message)});
}

// Quotes, brackets and tabs, in the line as written.
void CheckCharacters(CheckState& s, std::string_view line) {
  bool quoted = false;
  int quote_column = 0;
  bool tab_seen = false;
  std::vector<std::pair<char, int>> open;  // bracket and column
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const int column = static_cast<int>(i) + 1;
    if (c == '"') {
      quoted = !quoted;
      quote_column = column;
      continue;
    }
    if (quoted) continue;
    if (c == '\t' && !tab_seen) {
      tab_seen = true;
      Report(s, column, "tab between words: only blanks separate words (the tab joins them)");
    } else if (c == '(' || c == '[') {
      open.emplace_back(c, column);
    } else if (c == ')' || c == ']') {
      const char wanted = c == ')' ? '(' : '[';
      if (open.empty() || open.back().first != wanted) {
        Report(s, column, std::string("'") + c + "' without a matching '" + wanted + "'");
      } else {
        open.pop_back();
      }
    }
  }
  for (const auto& [bracket, column] : open) {
    Report(s, column, std::string("'") + bracket + "' is never closed");
  }
  if (quoted) {
    Report(s, quote_column, "unbalanced '\"': the quoted text runs to the end of the statement");
  }
}

void ReportUnknown(CheckState& s, std::size_t i, std::size_t end) {
  const Word& w = s.words[i];
  if (w.text.find('\t') != std::string::npos) return;  // reported as a tab
  if (i + 1 < end && s.words[i + 1].text == "=") {
    Report(
        s, w.column,
        "'" + w.text + " = ...' assigns nothing: assignment needs LET (LET " + w.text + " = ...)");
  } else if (IsNumberLiteral(w.text) && i == 0) {
    Report(s, w.column, "'" + w.text + "' is skipped: statements have no line numbers");
  } else if (const std::string_view near = NearestKeyword(w.text); !near.empty()) {
    Report(s, w.column,
           "unknown statement '" + w.text + "' (" + std::string(near) + "?): the word is skipped");
  } else {
    Report(s, w.column, "'" + w.text + "' is no statement: the word is skipped");
  }
}

// Names stored by this line, entered into the table after the line.
void DefineLater(CheckState& s, std::string name, int column) {
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  if (const std::size_t open = name.find('['); open != std::string::npos) {
    // An element is known by its index only when the index is a number.
    const std::size_t close = name.find(']', open);
    if (close == std::string::npos) return;
    const std::string index = name.substr(open + 1, close - open - 1);
    if (!IsNumberLiteral(index)) return;
    name = name.substr(0, open) + "[" + std::to_string(RoundedLiteral(index)) + "]";
  }
  if (name.empty()) return;
  s.defined.emplace_back(name, column);
}

// Words that an expression may hold besides variables and numbers.
constexpr std::string_view kExpressionWords[] = {"PI", "AND", "OR", "ERROR", "EVAL", "RANDOM"};

bool IsKnownName(const CheckState& s, const std::string& name) {
  if (s.names.count(Cut(name)) > 0 || s.held.count(name) > 0) return true;
  return std::any_of(s.defined.begin(), s.defined.end(),
                     [&](const auto& d) { return d.first == name; });
}

// A name that was never stored stays in the expression as it is written,
// and the evaluator stops at it: PRINT Y+1 shows 0, not 1.
void CheckNumericWord(CheckState& s, const Word& w) {
  const std::string& t = w.text;
  std::size_t p = 0;
  while (p < t.size()) {
    const char c = t[p];
    if (c == '"') {  // a quoted text: not a name
      const std::size_t close = t.find('"', p + 1);
      p = close == std::string::npos ? t.size() : close + 1;
    } else if (c == '[') {  // an index: its names are the element's business
      const std::size_t close = t.find(']', p);
      p = close == std::string::npos ? t.size() : close + 1;
    } else if (c >= 'A' && c <= 'Z' && (p == 0 || !IsNameChar(t[p - 1]))) {
      std::size_t q = p;
      while (q < t.size() && IsNameChar(t[q])) ++q;
      const std::string name = t.substr(p, q - p);
      const bool call = q < t.size() && (t[q] == '(' || t[q] == '[');
      const bool word = std::find(std::begin(kExpressionWords), std::end(kExpressionWords), name) !=
                        std::end(kExpressionWords);
      if (!call && !word && !IsKnownName(s, name)) {
        std::string message = "'" + name;
        message +=
            "' is never stored before this line: a name without a value is not 0, it stops "
            "the calculation (LET ";
        message += name;
        message += " = 0 first)";
        Report(s, w.column + static_cast<int>(p), std::move(message));
      }
      p = q;
    } else {
      ++p;
    }
  }
}

// Checks the words [from, to) of a numeric expression; separators between
// arguments are skipped.
void CheckNumeric(CheckState& s, std::size_t from, std::size_t to) {
  for (std::size_t j = from; j < to && j < s.words.size(); ++j) {
    if (s.words[j].text != "," && s.words[j].text != ";") CheckNumericWord(s, s.words[j]);
  }
}

bool IsTextExpressionWords(const CheckState& s, std::size_t from, std::size_t to) {
  std::string joined;
  for (std::size_t j = from; j < to; ++j) joined += s.words[j].text;
  return runtime::IsTextExpression(Text255(joined));
}

// A text variable may hold a statement that RUN runs later: the names its
// LET, READ and INPUT store are taken as stored, whenever that happens.
void NoteHeldStatement(CheckState& s, std::string_view text) {
  const std::vector<Word> words = SplitWords(std::string(text));
  for (std::size_t j = 0; j + 1 < words.size(); ++j) {
    if (words[j].text == "LET") s.held.insert(words[j + 1].text);
    if ((words[j].text == "READ" || words[j].text == "INPUT") && j + 3 < words.size() &&
        words[j + 2].text == ",") {
      s.held.insert(words[j + 3].text);
    }
  }
}

void CheckLet(CheckState& s, std::size_t i, std::size_t end) {
  if (i + 1 >= end) {
    Report(s, s.words[i].column, "LET without a name: the statement fails");
    return;
  }
  if (i + 2 >= end || s.words[i + 2].text != "=") {
    Report(s, s.words[i].column,
           "LET " + s.words[i + 1].text + " without '=': the statement fails");
    return;
  }
  const std::string& target = s.words[i + 1].text;
  std::string e;
  for (std::size_t j = i + 3; j < end; ++j) e += s.words[j].text;
  if (target.find('$') != std::string::npos) {
    for (std::size_t j = i + 3; j < end; ++j) {
      const std::string& t = s.words[j].text;
      const std::size_t open = t.find('"');
      if (open != std::string::npos) NoteHeldStatement(s, t.substr(open + 1));
    }
  } else if (e.find("EVAL") == std::string::npos && e != "INKEY$" && e != "RANDOM") {
    CheckNumeric(s, i + 3, end);
  }
  DefineLater(s, target, s.words[i + 1].column);
}

void CheckInput(CheckState& s, std::size_t i, std::size_t end) {
  // The prompt is written as it stands; no name is replaced in it.
  std::string rest;
  for (std::size_t j = i + 1; j < end; ++j) {
    rest += s.words[j].text;
    s.quotes_checked[j] = false;
  }
  const std::size_t comma = rest.find(',');
  const std::size_t prompt_end = rest.find('"', rest.find('"') + 1);
  if (rest[0] == '"' && comma != std::string::npos && comma < prompt_end) {
    Report(s, s.words[i].column,
           "',' inside the INPUT prompt: the variable name is taken from behind it; leave "
           "commas out of prompts");
    return;
  }
  std::string name = comma == std::string::npos ? rest : rest.substr(comma + 1);
  if (name.empty() || name.find('"') != std::string::npos) {
    Report(s, s.words[i].column,
           "INPUT without a variable name (INPUT \"prompt\" , NAME): the typed line is lost");
    return;
  }
  DefineLater(s, name, s.words[end - 1].column);
}

void CheckDim(CheckState& s, std::size_t i, std::size_t end) {
  if (i + 1 >= end) return;
  const std::string& word = s.words[i + 1].text;
  const std::size_t open = word.find('[');
  const std::size_t close = word.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return;
  const std::string size = word.substr(open + 1, close - open - 1);
  if (!IsNumberLiteral(size)) return;
  const long count = RoundedLiteral(size);
  const std::string name = word.substr(0, open);
  for (long n = 1; n <= count && n <= kMaxVariables + 1; ++n) {
    DefineLater(s, name + "[" + std::to_string(n) + "]", s.words[i + 1].column);
  }
}

void CheckChannelStatement(CheckState& s, std::size_t i, std::size_t end) {
  const std::string& k = s.words[i].text;
  std::size_t from = i + 1;
  std::size_t to = end;
  if (k == "OPEN") {
    while (from < end && s.words[from].text != "AS") ++from;
    if (from == end) return;
    ++from;
  } else if (k == "READ" || k == "WRITE") {
    to = from;
    while (to < end && s.words[to].text != ",") ++to;
    if (k == "READ" && to + 1 < end) DefineLater(s, s.words[to + 1].text, s.words[to + 1].column);
  }
  if (from >= to) return;
  std::string channel;
  for (std::size_t j = from; j < to; ++j) channel += s.words[j].text;
  if (!IsNumberLiteral(channel)) return;
  const long n = RoundedLiteral(channel);
  if (n < kLowestChannel || n > kHighestChannel) {
    Report(s, s.words[from].column,
           "channel " + channel + " is outside 0-47: " + k + " fails and does nothing");
  }
}

std::size_t CheckIf(CheckState& s, std::size_t i, std::size_t end) {
  std::size_t then_at = i + 1;
  while (then_at < end && s.words[then_at].text != "THEN") ++then_at;
  if (then_at == end) {
    Report(s, s.words[i].column, "IF without THEN: the statement fails and does nothing");
    return end;
  }
  std::string condition;
  for (std::size_t j = i + 1; j < then_at; ++j) condition += s.words[j].text;
  if (condition.find_first_of("<=>") == std::string::npos) {
    Report(s, s.words[i].column,
           "IF condition without =, <, >, <=, >= or <>: neither THEN nor ELSE ever runs");
  } else if (!IsTextExpressionWords(s, i + 1, then_at)) {
    CheckNumeric(s, i + 1, then_at);
  }
  std::size_t else_at = then_at + 1;
  while (else_at < end && s.words[else_at].text != "ELSE") ++else_at;
  CheckRange(s, then_at + 1, else_at);
  if (else_at < end) CheckRange(s, else_at + 1, end);
  return end;
}

// The index behind the `count`th separator word after the keyword at `i`,
// where a statement that reads a fixed number of arguments stops; `end`
// when there are fewer.
std::size_t WordAfterSeparator(const CheckState& s, std::size_t i, std::size_t end,
                               std::string_view separator, int count) {
  for (std::size_t j = i + 1; j < end; ++j) {
    if (s.words[j].text == separator && --count == 0) return j + 1;
  }
  return end;
}

// One statement from its keyword at `i`; returns where the dispatch takes
// the next statement from.
std::size_t CheckStatement(CheckState& s, std::size_t i, std::size_t end) {
  const std::string& k = s.words[i].text;
  const int column = s.words[i].column;
  if (k == ":" || k == "RANDOMISE" || k == "RANDOMIZE" || k == "CLS" || k == "BREAK" ||
      k == "EXIT") {
    return i + 1;
  }
  if (k == "INK" || k == "PAPER" || k == "SCREEN") {
    CheckNumeric(s, i + 1, std::min(i + 2, end));
    return std::min(i + 2, end);
  }
  if (k == "FOR" || k == "NEXT") {
    Report(s, column, k + " does nothing: there are no loops (repeat with IF and RUN)");
    return i + 1;
  }
  if (k == "GOSUB" || k == "RETURN") {
    Report(s, column,
           k + " does nothing: there are no subroutines (RUN a statement held in a text)");
    return i + 1;
  }
  if (k == "IF") return CheckIf(s, i, end);
  if (k == "LET") {
    CheckLet(s, i, end);
  } else if (k == "INPUT") {
    CheckInput(s, i, end);
  } else if (k == "DIM") {
    CheckDim(s, i, end);
    // The size ends at its "]"; the words behind it are the next statement.
    for (std::size_t j = i + 1; j < end; ++j) {
      if (s.words[j].text.find(']') != std::string::npos) return j + 1;
    }
  } else if (k == "OPEN" || k == "CLOSE" || k == "READ" || k == "WRITE") {
    CheckChannelStatement(s, i, end);
    // READ and WRITE take the channel, "," and one name.
    if (k == "READ" || k == "WRITE")
      return std::min(WordAfterSeparator(s, i, end, ",", 1) + 1, end);
  } else if (k == "GOTOXY" || k == "POINT" || k == "PIXEL" || k == "CIRCLE" || k == "LINE" ||
             k == "RECTANGLE") {
    const int arguments = k == "CIRCLE" ? 3 : (k == "LINE" || k == "RECTANGLE") ? 4 : 2;
    const std::size_t next = WordAfterSeparator(s, i, end, ",", arguments);
    CheckNumeric(s, i + 1, next);
    return next;
  } else if (k == "BEEP") {
    CheckNumeric(s, i + 1, end);
  } else if (k == "PRINT") {
    const std::size_t next = WordAfterSeparator(s, i, end, ";", 5);  // at most five items
    std::size_t item = i + 1;
    for (std::size_t j = i + 1; j <= next && j <= end; ++j) {
      if (j == next || j == end || s.words[j].text == ";") {
        if (!IsTextExpressionWords(s, item, j)) CheckNumeric(s, item, j);
        item = j + 1;
      }
    }
    return next;
  }
  return end;  // the other statements read to the end of the statement
}

// Walks words [begin, end) as the dispatch would: each keyword's handler
// takes its words, and words that are no keyword are skipped until the
// next keyword.
void CheckRange(CheckState& s, std::size_t begin, std::size_t end) {
  bool skipping = false;
  std::size_t i = begin;
  while (i < end) {
    const Word& w = s.words[i];
    if (!runtime::IsKeyword(w.text)) {
      if (!skipping) ReportUnknown(s, i, end);
      skipping = true;
      ++i;
      continue;
    }
    i = CheckStatement(s, i, end);
    // The words after FOR, NEXT, GOSUB and RETURN are skipped like theirs.
    skipping = std::find(std::begin(runtime::kInertKeywords), std::end(runtime::kInertKeywords),
                         w.text) != std::end(runtime::kInertKeywords);
  }
}

void Define(CheckState& s, const std::string& name, int column) {
  const std::string cut = Cut(name);
  if (name.size() > static_cast<std::size_t>(kNameLength) && s.long_names.insert(name).second) {
    Report(s, column, "name " + name + " is longer than 22 characters: only " + cut + " counts");
  }
  const auto found = s.names.find(cut);
  if (found != s.names.end()) {
    if (found->second.full != name && s.clashes.insert(name).second) {
      Report(s, column,
             name + " and " + found->second.full +
                 (found->second.line > 0 ? " (line " + std::to_string(found->second.line) + ")"
                                         : std::string()) +
                 " are one variable: names count by their first 22 characters");
    }
    return;
  }
  s.names.emplace(cut, NameOrigin{name, s.line});
  if (s.names.size() == static_cast<std::size_t>(kMaxVariables) + 1) {
    Report(s, column,
           name +
               " would be variable 152: the store holds 151 (23 taken by the runtime) "
               "and this one is never stored");
  }
}

void CheckQuotedText(CheckState& s, const std::string& text, std::size_t from, std::size_t to,
                     int column) {
  for (const auto& [cut, origin] : s.names) {
    const std::string& name = origin.full;
    std::size_t at = text.find(name, from);
    while (at != std::string::npos && at + name.size() <= to) {
      const char before = at > 0 ? text[at - 1] : '\0';
      const char after = at + name.size() < text.size() ? text[at + name.size()] : '\0';
      const bool bracketed = name.find('[') != std::string::npos;
      if (!IsNameChar(before) && !IsNameChar(after) && (bracketed || after != '[')) {
        std::string message = "'" + name;
        message += "' inside the quoted text is replaced by the value of variable ";
        message += name;
        message += ": pick variable names that occur in no text";
        Report(s, column + static_cast<int>(at), std::move(message));
        break;
      }
      at = text.find(name, at + 1);
    }
  }
}

// Every stored name is replaced inside quoted texts too, so a text that
// holds one changes as soon as the variable exists.
void CheckQuotedNames(CheckState& s) {
  for (std::size_t w = 0; w < s.words.size(); ++w) {
    if (!s.quotes_checked[w]) continue;
    const std::string& text = s.words[w].text;
    std::size_t open = text.find('"');
    while (open != std::string::npos) {
      std::size_t close = text.find('"', open + 1);
      if (close == std::string::npos) close = text.size();
      CheckQuotedText(s, text, open + 1, close, s.words[w].column);
      if (close >= text.size()) break;
      open = text.find('"', close + 1);
    }
  }
}

void CheckLine(CheckState& s, int line_number, std::string_view line) {
  s.line = line_number;
  if (line.size() > static_cast<std::size_t>(kMaxStatement)) {
    Report(s, kMaxStatement + 1,
           "statement longer than 255 characters (" + std::to_string(line.size()) +
               "); vorna run and vorna build refuse the file");
  }
  CheckCharacters(s, line);
  const std::string prepared = Prepared(line);
  s.words = SplitWords(prepared);
  s.quotes_checked.assign(s.words.size(), true);
  s.defined.clear();
  CheckRange(s, 0, s.words.size());
  // Texts are rewritten with the names stored so far, so names this line
  // creates count from the next line on.
  CheckQuotedNames(s);
  for (const auto& [name, column] : s.defined) Define(s, name, column);
}

std::vector<Finding> RunCheck(std::string_view text) {
  CheckState s;
  for (std::string_view name : kStartNames)
    s.names.emplace(Cut(name), NameOrigin{std::string(name), 0});
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::string_view line = runtime::TakeLine(text);
    CheckLine(s, line_number, line);
  }
  std::stable_sort(s.findings.begin(), s.findings.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return s.findings;
}

constexpr const char* kCheckUsage =
    "Usage: vorna check FILE\n"
    "Looks for likely mistakes in the statement list in FILE without running it:\n"
    "words that are no statement (a typo, an assignment without LET), IF without\n"
    "THEN, unbalanced brackets and quotes, names over 22 characters, more than 151\n"
    "variables, statements over 255 characters, tabs, channels outside 0-47,\n"
    "variable names inside quoted texts, and names used in a calculation before\n"
    "anything is stored in them. Each finding is a line on standard error:\n"
    "FILE:LINE:COLUMN: message\n"
    "FILE - reads standard input; a first line starting with #! is skipped.\n"
    "Exit status: 0 nothing found, 1 findings (or FILE unreadable), 2 usage error.\n";

}  // namespace

std::vector<Finding> CheckStatements(std::string_view text) { return RunCheck(text); }

int VornaCheck(int argc, char** argv) {
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kCheckUsage, stdout);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("check", "unknown option " + std::string(arg));
    }
    if (!file.empty()) {
      return UsageError("check", "only one FILE may be given");
    }
    file = arg;
  }
  if (file.empty()) {
    return UsageError("check", "missing FILE");
  }
  std::string text;
  std::string error;
  if (!runtime::ReadStatementText(file, &text, &error)) {
    std::fprintf(stderr, "vorna check: %s\n", error.c_str());
    return 1;
  }
  const std::vector<Finding> findings = CheckStatements(text);
  for (const Finding& f : findings) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", file.c_str(), f.line, f.column, f.message.c_str());
  }
  return findings.empty() ? 0 : 1;
}

}  // namespace vorna::tools
