// The words of the dialect that are no variables, with their help texts:
// the statements' keywords and the predefined names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorna::lsp {

struct HelpEntry {
  std::string name;      // upper case
  bool keyword = false;  // a statement's keyword; otherwise a predefined name
  std::string text;      // one paragraph, may be empty
};

// Every entry, keywords first, each name once.
const std::vector<HelpEntry>& HelpEntries();

// The entry of an upper-case word, or nullptr.
const HelpEntry* FindHelp(std::string_view upper);

}  // namespace vorna::lsp
