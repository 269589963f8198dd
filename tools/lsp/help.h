// The words of the dialect that are no variables, with their help texts:
// the statements' keywords, the predefined names, and the words inside a
// statement's form (THEN, ELSE, AS), all taken from the dialect table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorna::lsp {

enum class WordKind { kStatement, kFormWord, kVariable, kKeyVariable, kFunction, kExpressionWord };

struct HelpEntry {
  std::string name;  // upper case
  WordKind kind = WordKind::kStatement;
  std::string form;  // how it is written, e.g. "PRINT item ; item ..."
  std::string text;  // one paragraph
};

// Every entry, statements first, each name once.
const std::vector<HelpEntry>& HelpEntries();

// The entry of an upper-case word, or nullptr.
const HelpEntry* FindHelp(std::string_view upper);

// What the kind is called in a hover ("statement", "function", ...).
const char* KindName(WordKind kind);

}  // namespace vorna::lsp
