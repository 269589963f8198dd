// What the editor features know of a statement list: the variables, where
// each is first stored, and the names under the cursor. Works on the
// checker's text (one byte a character), so columns count characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorna::lsp {

// Variable names count by their first 22 characters.
inline constexpr std::size_t kNameLength = 22;

struct Span {
  std::size_t line = 0;    // 0-based
  std::size_t column = 0;  // 0-based, in characters
  std::size_t length = 0;
};

struct Variable {
  std::string name;  // upper case, as first stored
  Span first_store;  // the name in the statement that stores it first
  bool array = false;
};

struct Analysis {
  std::vector<Variable> variables;                      // in order of their first store
  std::unordered_map<std::string, std::size_t> by_key;  // cut name -> index in variables
};

// The name (upper case, cut to 22 characters) by which the store knows it.
std::string NameKey(std::string_view name);

// The variables of a list: the names that LET, INPUT, READ and DIM store.
Analysis Analyse(std::string_view checker_text);

// A name (letters, digits, $ and _, from a letter) outside quotes.
struct NameToken {
  std::string upper;
  std::size_t column = 0;
  std::size_t length = 0;
};
// The name that touches `char_column` in one line, if any.
std::optional<NameToken> NameAt(std::string_view checker_line, std::size_t char_column);

// Every place outside quotes where a name of this key stands, at most `max`.
std::vector<Span> FindUses(std::string_view checker_text, std::string_view key, std::size_t max);

}  // namespace vorna::lsp
