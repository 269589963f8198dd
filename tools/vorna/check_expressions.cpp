// The expressions `vorna check` looks into: names called as functions that
// the evaluator does not know, text functions missing a "," between their
// arguments, two operators in a row, and names never stored; and the
// nearest keyword or function for a mistyped word.
#include <algorithm>

#include "runtime/dialect.h"
#include "tools/vorna/check_state.h"

namespace vorna::tools::check {
namespace {

// An expression as the executor joins its words (without blanks), with the
// column as written of each character.
struct Joined {
  std::string text;
  std::vector<int> columns;
};

Joined Join(const CheckState& s, std::size_t from, std::size_t to) {
  Joined out;
  for (std::size_t j = from; j < to && j < s.words.size(); ++j) {
    const Word& w = s.words[j];
    for (std::size_t k = 0; k < w.text.size(); ++k) {
      if (w.text[k] == ' ') continue;  // the blanks of a spaced-out "," in quotes
      out.text.push_back(w.text[k]);
      out.columns.push_back(ColumnOf(s, w, k));
    }
  }
  return out;
}

bool IsNameStart(char c) { return c >= 'A' && c <= 'Z'; }
bool IsNamePart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '_';
}

// The function a mistyped name most likely meant, or "".
std::string_view NearestFunction(std::string_view name) {
  std::string_view best;
  int best_distance = 3;  // at most two edits
  for (const dialect::Name& n : dialect::kNames) {
    if (n.arguments == 0) continue;
    const int d = EditDistance(name, n.name);
    if (d < best_distance) {
      best_distance = d;
      best = n.name;
    }
  }
  return best;
}

// The "(" at `open` to its ")": reports a missing "," between the arguments
// of a function that takes several.
void CheckArguments(CheckState& s, const Joined& e, std::size_t open, const dialect::Name& f) {
  int depth = 0;
  int commas = 0;
  bool quoted = false;
  std::size_t gap = std::string::npos;  // a character straight behind a closing quote
  std::size_t i = open;
  for (; i < e.text.size(); ++i) {
    const char c = e.text[i];
    if (c == '"') {
      quoted = !quoted;
      if (!quoted && i + 1 < e.text.size() && e.text[i + 1] != ',' && e.text[i + 1] != ')' &&
          depth == 1 && gap == std::string::npos) {
        gap = i + 1;
      }
      continue;
    }
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
    if (c == ',' && depth == 1) ++commas;
  }
  if (commas + 1 >= f.arguments || i >= e.text.size()) return;
  const std::size_t at = gap != std::string::npos ? gap : open;
  const std::string form(f.help.substr(0, f.help.find(':')));
  Report(s, e.columns[at], e.columns[at] + 1, "missing-comma",
         "missing ',' between the arguments of " + std::string(f.name) + " (write " + form +
             "): the text function stops with '\",\" -expected'");
}

void CheckCalls(CheckState& s, const Joined& e) {
  bool quoted = false;
  for (std::size_t p = 0; p < e.text.size(); ++p) {
    const char c = e.text[p];
    if (c == '"') quoted = !quoted;
    if (quoted || !IsNameStart(c) || (p > 0 && IsNamePart(e.text[p - 1]))) continue;
    std::size_t q = p;
    while (q < e.text.size() && IsNamePart(e.text[q])) ++q;
    if (q < e.text.size() && e.text[q] == '(') {
      const std::string name = e.text.substr(p, q - p);
      const dialect::Name* f = dialect::FindName(name);
      if (f == nullptr) {
        const std::string_view near = NearestFunction(name);
        Report(s, e.columns[p], e.columns[q - 1] + 1, "unknown-function",
               "unknown function " + name +
                   (near.empty() ? std::string() : " (" + std::string(near) + "?)") +
                   ": the calculation stops here");
      } else if (f->arguments > 1) {
        CheckArguments(s, e, q, *f);
      }
    }
    p = q - 1;
  }
}

bool IsOperator(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '&' || c == '|';
}

// A "+" or "-" after an operator is a sign; any other operator there is a
// mistake the evaluator stops at.
void CheckOperators(CheckState& s, const Joined& e) {
  bool quoted = false;
  for (std::size_t i = 0; i + 1 < e.text.size(); ++i) {
    if (e.text[i] == '"') quoted = !quoted;
    if (quoted) continue;
    const char a = e.text[i];
    const char b = e.text[i + 1];
    if (IsOperator(a) && IsOperator(b) && b != '+' && b != '-') {
      Report(s, e.columns[i + 1], e.columns[i + 1] + 1, "double-operator",
             std::string("two operators in a row ('") + a + b +
                 "'): the calculation stops here; remove one or put a number between them");
      return;
    }
  }
}

}  // namespace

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
  for (const dialect::Statement& k : dialect::kStatements) consider(k.keyword);
  return best;
}

bool IsTextExpressionWords(const CheckState& s, std::size_t from, std::size_t to) {
  std::string joined;
  for (std::size_t j = from; j < to; ++j) joined += s.words[j].text;
  return runtime::IsTextExpression(Text255(joined));
}

void CheckExpression(CheckState& s, std::size_t from, std::size_t to, bool numeric) {
  const Joined e = Join(s, from, to);
  CheckCalls(s, e);
  if (!numeric) return;
  CheckOperators(s, e);
  // Separators between arguments are no part of a name.
  for (std::size_t j = from; j < to && j < s.words.size(); ++j) {
    if (s.words[j].text != "," && s.words[j].text != ";") CheckNumericWord(s, s.words[j]);
  }
}

}  // namespace vorna::tools::check
