// What `vorna check` knows about variable names: which are stored so far
// (by their first 22 characters, at most 151), names used in a calculation
// before anything is stored in them, and stored names inside quoted texts,
// which the runtime replaces there too.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/dialect.h"
#include "tools/vorna/check_state.h"

namespace vorna::tools::check {
namespace {

// The characters a variable name is made of; a stored name is replaced only
// where neither neighbour is one of them.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
         c == '_';
}

bool IsKnownName(const CheckState& s, const std::string& name) {
  if (s.names.count(Cut(name)) > 0 || s.held.count(name) > 0) return true;
  return std::any_of(s.defined.begin(), s.defined.end(),
                     [&](const auto& d) { return d.first == name; });
}

void CheckQuotedText(CheckState& s, const Word& w, std::size_t from, std::size_t to) {
  const std::string& text = w.text;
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
        Report(s, ColumnOf(s, w, at), ColumnOf(s, w, at + name.size() - 1) + 1, "name-in-quotes",
               std::move(message));
        break;
      }
      at = text.find(name, at + 1);
    }
  }
}

}  // namespace

bool IsNumberLiteral(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i < s.size() && s[i] == '.') ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i == s.size() && i > digits && s.substr(digits) != ".";
}

long RoundedLiteral(std::string_view s) {
  return std::lround(std::strtod(std::string(s).c_str(), nullptr));
}

std::string Cut(std::string_view name) { return std::string(name.substr(0, kNameLength)); }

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
      const dialect::Name* known = dialect::FindName(name);
      // RANDOM stands alone too (LET X = RANDOM); other functions need their "(".
      const bool word = known != nullptr && (known->kind == dialect::NameKind::kExpressionWord ||
                                             known->name == "RANDOM");
      if (!call && !word && !IsKnownName(s, name)) {
        std::string message = "'" + name;
        message +=
            "' is never stored before this line: a name without a value is not 0, it stops "
            "the calculation (LET ";
        message += name;
        message += " = 0 first)";
        Report(s, ColumnOf(s, w, p), ColumnOf(s, w, q - 1) + 1, "unstored-name",
               std::move(message));
      }
      p = q;
    } else {
      ++p;
    }
  }
}

void NoteHeldStatement(CheckState& s, std::string_view text) {
  const runtime::PreparedLine prepared = runtime::PrepareLine(text);
  const std::vector<runtime::LineWord> words = runtime::ReadWords(prepared);
  for (std::size_t j = 0; j + 1 < words.size(); ++j) {
    if (words[j].text == "LET") s.held.emplace(words[j + 1].text);
    if ((words[j].text == "READ" || words[j].text == "INPUT") && j + 3 < words.size() &&
        words[j + 2].text == ",") {
      s.held.emplace(words[j + 3].text);
    }
  }
}

void Define(CheckState& s, const std::string& name, int column) {
  const std::string cut = Cut(name);
  if (name.size() > static_cast<std::size_t>(kNameLength) && s.long_names.insert(name).second) {
    Report(s, column, column + static_cast<int>(name.size()), "long-name",
           "name " + name + " is longer than 22 characters: only " + cut + " counts");
  }
  const auto found = s.names.find(cut);
  if (found != s.names.end()) {
    if (found->second.full != name && s.clashes.insert(name).second) {
      Report(s, column, column + static_cast<int>(name.size()), "name-clash",
             name + " and " + found->second.full +
                 (found->second.line > 0 ? " (line " + std::to_string(found->second.line) + ")"
                                         : std::string()) +
                 " are one variable: names count by their first 22 characters");
    }
    return;
  }
  if (s.names.size() == static_cast<std::size_t>(kMaxVariables)) {
    // The runtime does not store it, so it is not entered either (and the
    // table, which every quoted text is searched for, stays bounded).
    if (!s.store_full) {
      Report(s, column, column + static_cast<int>(name.size()), "too-many-variables",
             name +
                 " would be variable 152: the store holds 151 (23 taken by the runtime) "
                 "and this one is never stored");
    }
    s.store_full = true;
    return;
  }
  s.names.emplace(cut, NameOrigin{name, s.line});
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
      CheckQuotedText(s, s.words[w], open + 1, close);
      if (close >= text.size()) break;
      open = text.find('"', close + 1);
    }
  }
}

}  // namespace vorna::tools::check
