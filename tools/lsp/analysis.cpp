// Variables of a statement list, found the way the statements store them:
// LET NAME = ..., DIM NAME[n], INPUT "prompt" , NAME and READ channel , NAME,
// wherever these stand in a line (the THEN and ELSE parts of IF included).
// Keywords and the predefined names are never variables.
#include "tools/lsp/analysis.h"

#include "tools/lsp/help.h"

namespace vorna::lsp {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '$' || c == '_'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct Token {
  bool name = false;  // otherwise one punctuation character
  char mark = 0;
  std::size_t column = 0;
  std::size_t length = 0;
};

// Calls `on(token)` for the names and the marks , ; : = [ of a line, outside
// quotes; numbers and operators are passed over.
template <typename F>
void Tokens(std::string_view line, F on) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"') {
      const std::size_t close = line.find('"', i + 1);
      i = close == std::string_view::npos ? line.size() : close + 1;
    } else if (IsLetter(c)) {
      const std::size_t start = i;
      while (i < line.size() && IsNameChar(line[i])) ++i;
      on(Token{true, 0, start, i - start});
    } else if (c >= '0' && c <= '9') {
      while (i < line.size() && (IsNameChar(line[i]) || line[i] == '.')) ++i;
    } else {
      if (c == ',' || c == ';' || c == ':' || c == '=' || c == '[') on(Token{false, c, i, 1});
      ++i;
    }
  }
}

std::string UpperName(std::string_view line, const Token& t) {
  std::string s(line.substr(t.column, t.length));
  for (char& c : s) c = Upper(c);
  return s;
}

bool IsVariableName(std::string_view upper) { return FindHelp(upper) == nullptr; }

void AnalyseLine(std::string_view line, std::size_t line_number, Analysis& a,
                 std::vector<Token>& tokens) {
  tokens.clear();
  Tokens(line, [&tokens](const Token& t) { tokens.push_back(t); });
  auto store = [&](std::size_t at, bool array) {
    if (at >= tokens.size() || !tokens[at].name) return;
    const std::string name = UpperName(line, tokens[at]);
    if (!IsVariableName(name)) return;
    const bool indexed =
        array || (at + 1 < tokens.size() && !tokens[at + 1].name && tokens[at + 1].mark == '[' &&
                  tokens[at + 1].column == tokens[at].column + tokens[at].length);
    const std::string key = NameKey(name);
    const auto found = a.by_key.find(key);
    if (found != a.by_key.end()) {
      if (indexed) a.variables[found->second].array = true;
      return;
    }
    a.by_key.emplace(key, a.variables.size());
    a.variables.push_back(
        Variable{name, Span{line_number, tokens[at].column, tokens[at].length}, indexed});
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].name) continue;
    const std::string word = UpperName(line, tokens[i]);
    if (word == "LET") {
      store(i + 1, false);
    } else if (word == "DIM") {
      store(i + 1, true);
    } else if (word == "INPUT" || word == "READ") {
      // The name stands behind the first comma.
      std::size_t j = i + 1;
      while (j < tokens.size() && (tokens[j].name || tokens[j].mark != ',')) ++j;
      store(j + 1, false);
    }
  }
}

}  // namespace

std::string NameKey(std::string_view name) {
  std::string key(name.substr(0, kNameLength));
  for (char& c : key) c = Upper(c);
  return key;
}

Analysis Analyse(std::string_view checker_text) {
  Analysis a;
  std::vector<Token> tokens;
  std::size_t line_number = 0;
  std::size_t begin = 0;
  while (begin <= checker_text.size()) {
    std::size_t end = checker_text.find('\n', begin);
    if (end == std::string_view::npos) end = checker_text.size();
    AnalyseLine(checker_text.substr(begin, end - begin), line_number, a, tokens);
    ++line_number;
    begin = end + 1;
  }
  return a;
}

std::optional<NameToken> NameAt(std::string_view checker_line, std::size_t char_column) {
  std::optional<NameToken> hit;
  Tokens(checker_line, [&](const Token& t) {
    if (!hit && t.name && char_column >= t.column && char_column <= t.column + t.length)
      hit = NameToken{UpperName(checker_line, t), t.column, t.length};
  });
  return hit;
}

std::vector<Span> FindUses(std::string_view checker_text, std::string_view key, std::size_t max) {
  std::vector<Span> uses;
  std::size_t line_number = 0;
  std::size_t begin = 0;
  while (begin <= checker_text.size() && uses.size() < max) {
    std::size_t end = checker_text.find('\n', begin);
    if (end == std::string_view::npos) end = checker_text.size();
    const std::string_view line = checker_text.substr(begin, end - begin);
    Tokens(line, [&](const Token& t) {
      const bool fits = key.size() < kNameLength ? t.length == key.size() : t.length >= key.size();
      if (t.name && fits && uses.size() < max && NameKey(line.substr(t.column, t.length)) == key)
        uses.push_back(Span{line_number, t.column, t.length});
    });
    ++line_number;
    begin = end + 1;
  }
  return uses;
}

}  // namespace vorna::lsp
