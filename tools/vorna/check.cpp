// `vorna check`: a static look at a statement list. Each line is read into
// words as the executor reads a prepared statement (the shared word reader,
// with columns as written), and the words are walked the way the keyword
// dispatch would walk them, without running anything.
#include "tools/vorna/check.h"

#include <algorithm>

#include "runtime/dialect.h"
#include "tools/vorna/check_state.h"

namespace vorna::tools::check {
namespace {

constexpr int kLowestChannel = 0;
constexpr int kHighestChannel = runtime::kChannelCount - 1;

void CheckRange(CheckState& s, std::size_t begin, std::size_t end);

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
      Report(s, column, column + 1, "tab-separator",
             "tab between words: only blanks separate words (the tab joins them)");
    } else if (c == '(' || c == '[') {
      open.emplace_back(c, column);
    } else if (c == ')' || c == ']') {
      const char wanted = c == ')' ? '(' : '[';
      if (open.empty() || open.back().first != wanted) {
        Report(s, column, column + 1, "unmatched-bracket",
               std::string("'") + c + "' without a matching '" + wanted + "'");
      } else {
        open.pop_back();
      }
    }
  }
  for (const auto& [bracket, column] : open) {
    Report(s, column, column + 1, "unclosed-bracket",
           std::string("'") + bracket + "' is never closed");
  }
  if (quoted) {
    Report(s, quote_column, static_cast<int>(line.size()) + 1, "unclosed-quote",
           "unbalanced '\"': the quoted text runs to the end of the statement");
  }
}

void ReportUnknown(CheckState& s, std::size_t i, std::size_t end) {
  const Word& w = s.words[i];
  if (w.text.find('\t') != std::string::npos) return;  // reported as a tab
  if (i + 1 < end && s.words[i + 1].text == "=") {
    ReportWord(
        s, w, "assignment-without-let",
        "'" + w.text + " = ...' assigns nothing: assignment needs LET (LET " + w.text + " = ...)");
  } else if (IsNumberLiteral(w.text) && i == 0) {
    ReportWord(s, w, "line-number", "'" + w.text + "' is skipped: statements have no line numbers");
  } else if (const std::string_view near = NearestKeyword(w.text); !near.empty()) {
    ReportWord(
        s, w, "unknown-statement",
        "unknown statement '" + w.text + "' (" + std::string(near) + "?): the word is skipped");
  } else {
    ReportWord(s, w, "skipped-word", "'" + w.text + "' is no statement: the word is skipped");
  }
}

void CheckLet(CheckState& s, std::size_t i, std::size_t end) {
  if (i + 1 >= end) {
    ReportWord(s, s.words[i], "let-without-name", "LET without a name: the statement fails");
    return;
  }
  if (i + 2 >= end || s.words[i + 2].text != "=") {
    ReportWord(s, s.words[i], "let-without-equals",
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
    CheckExpression(s, i + 3, end, false);
  } else if (e.find("EVAL") == std::string::npos && e != "INKEY$" && e != "RANDOM") {
    CheckExpression(s, i + 3, end, true);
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
    ReportWord(s, s.words[i], "comma-in-prompt",
               "',' inside the INPUT prompt: the variable name is taken from behind it; leave "
               "commas out of prompts");
    return;
  }
  std::string name = comma == std::string::npos ? rest : rest.substr(comma + 1);
  if (name.empty() || name.find('"') != std::string::npos) {
    ReportWord(s, s.words[i], "input-without-name",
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

// OPEN records the direction of a constant channel; READ and WRITE need an
// earlier OPEN of it in their direction. An OPEN anywhere earlier counts (it
// may sit in an IF or a held statement), so only a channel no line opens,
// or one only ever opened the other way, is reported.
void CheckChannelUse(CheckState& s, const std::string& k, long n, std::size_t i, std::size_t from,
                     std::size_t to) {
  if (k == "OPEN") {
    std::size_t mode = i + 1;
    while (mode < from && s.words[mode].text != "FOR") ++mode;
    const bool reading = mode + 1 < from && s.words[mode + 1].text == "INPUT";
    s.channels[n] |= reading ? kOpenedForReading : kOpenedForWriting;
    return;
  }
  if (k != "READ" && k != "WRITE") return;
  const bool reading = k == "READ";
  const auto opened = s.channels.find(n);
  const int column = s.words[from].column;
  const int end_column = ColumnOf(s, s.words[to - 1], s.words[to - 1].text.size() - 1) + 1;
  const std::string number = std::to_string(n);
  const std::string fix =
      std::string("OPEN \"file\" FOR ") + (reading ? "INPUT" : "OUTPUT") + " AS " + number;
  if (opened == s.channels.end()) {
    Report(s, column, end_column, "channel-not-open",
           k + " on channel " + number + ", which no earlier line opens: the statement fails (" +
               fix + " first)");
  } else if ((opened->second & (reading ? kOpenedForReading : kOpenedForWriting)) == 0) {
    Report(s, column, end_column, "channel-direction",
           k + " on channel " + number + ", which is opened for " +
               (reading ? "writing" : "reading") + " only: the statement fails (" + fix + ")");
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
           ColumnOf(s, s.words[to - 1], s.words[to - 1].text.size() - 1) + 1, "channel-range",
           "channel " + channel + " is outside 0-47: " + k + " fails and does nothing");
    return;
  }
  CheckChannelUse(s, k, n, i, from, to);
}

std::size_t CheckIf(CheckState& s, std::size_t i, std::size_t end) {
  std::size_t then_at = i + 1;
  while (then_at < end && s.words[then_at].text != "THEN") ++then_at;
  if (then_at == end) {
    ReportWord(s, s.words[i], "if-without-then",
               "IF without THEN: the statement fails and does nothing");
    return end;
  }
  std::string condition;
  for (std::size_t j = i + 1; j < then_at; ++j) condition += s.words[j].text;
  if (condition.find_first_of("<=>") == std::string::npos) {
    ReportWord(s, s.words[i], "if-without-comparison",
               "IF condition without =, <, >, <=, >= or <>: neither THEN nor ELSE ever runs");
  } else {
    CheckExpression(s, i + 1, then_at, !IsTextExpressionWords(s, i + 1, then_at));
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
  if (k == ":" || k == "RANDOMISE" || k == "RANDOMIZE" || k == "CLS" || k == "BREAK" ||
      k == "EXIT") {
    return i + 1;
  }
  if (k == "INK" || k == "PAPER" || k == "SCREEN") {
    CheckExpression(s, i + 1, std::min(i + 2, end), true);
    return std::min(i + 2, end);
  }
  if (k == "FOR" || k == "NEXT") {
    ReportWord(s, s.words[i], "no-loops",
               k + " does nothing: there are no loops (repeat with IF and RUN)");
    return i + 1;
  }
  if (k == "GOSUB" || k == "RETURN") {
    ReportWord(s, s.words[i], "no-subroutines",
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
    CheckExpression(s, i + 1, next, true);
    return next;
  } else if (k == "BEEP") {
    CheckExpression(s, i + 1, end, true);
  } else if (k == "PRINT") {
    const std::size_t next = WordAfterSeparator(s, i, end, ";", 5);  // at most five items
    std::size_t item = i + 1;
    for (std::size_t j = i + 1; j <= next && j <= end; ++j) {
      if (j == next || j == end || s.words[j].text == ";") {
        CheckExpression(s, item, j, !IsTextExpressionWords(s, item, j));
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
    const dialect::Statement* statement = dialect::FindStatement(w.text);
    if (statement == nullptr) {
      if (!skipping) ReportUnknown(s, i, end);
      skipping = true;
      ++i;
      continue;
    }
    i = CheckStatement(s, i, end);
    // The words after FOR, NEXT, GOSUB and RETURN are skipped like theirs.
    skipping = statement->takes == dialect::Takes::kSkipsFollowing;
  }
}

void CheckLine(CheckState& s, int line_number, std::string_view line) {
  s.line = line_number;
  if (line.size() > static_cast<std::size_t>(kMaxStatement)) {
    Report(s, kMaxStatement + 1, static_cast<int>(line.size()) + 1, "statement-too-long",
           "statement longer than 255 characters (" + std::to_string(line.size()) +
               "); vorna run and vorna build refuse the file");
  }
  CheckCharacters(s, line);
  // The runtime refuses the whole file, so the words of such a line are not
  // walked: that also keeps the work per line bounded (nested IFs are
  // walked once per level).
  if (line.size() > static_cast<std::size_t>(kMaxStatement)) return;
  s.prepared = runtime::PrepareLine(line);
  s.words.clear();
  for (const runtime::LineWord& w : runtime::ReadWords(s.prepared)) {
    s.words.push_back(Word{std::string(w.text), w.column, w.at});
  }
  s.quotes_checked.assign(s.words.size(), true);
  s.defined.clear();
  CheckRange(s, 0, s.words.size());
  // Texts are rewritten with the names stored so far, so names this line
  // creates count from the next line on.
  CheckQuotedNames(s);
  for (const auto& [name, column] : s.defined) Define(s, name, column);
}

std::vector<Finding> RunCheck(std::string_view text,
                              const std::vector<runtime::UnmappedChar>& unmapped) {
  CheckState s;
  for (const dialect::Name& n : dialect::kNames) {
    if (n.kind == dialect::NameKind::kVariable || n.kind == dialect::NameKind::kKeyVariable) {
      s.names.emplace(Cut(n.name), NameOrigin{std::string(n.name), 0});
    }
  }
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::string_view line = runtime::TakeLine(text);
    CheckLine(s, line_number, line);
  }
  for (const runtime::UnmappedChar& u : unmapped) {
    s.line = u.line;
    Report(s, u.column, u.column + 1, "no-code-page-form",
           "the character " + u.shown +
               " has no code page 437 form: vorna run refuses the file; write a code page 437 "
               "character instead (checked here as '?')");
  }
  std::stable_sort(s.findings.begin(), s.findings.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return s.findings;
}

}  // namespace
}  // namespace vorna::tools::check

namespace vorna::tools {

std::vector<Finding> CheckStatements(std::string_view text,
                                     const std::vector<runtime::UnmappedChar>& unmapped) {
  return check::RunCheck(text, unmapped);
}

}  // namespace vorna::tools
