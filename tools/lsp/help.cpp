// The help table, built once from the runtime's keyword lists.
#include "tools/lsp/help.h"

#include <unordered_map>

#include "runtime/keywords.h"

namespace vorna::lsp {
namespace {

// Names that the runtime defines before the first statement, and the words an
// expression may hold besides variables.
constexpr std::string_view kPredefined[] = {
    "VGAHI",     "TEXT",         "FLASHING",    "BLACK",    "BLUE",         "GREEN",
    "CYAN",      "RED",          "MAGENTA",     "BROWN",    "LIGHTGRAY",    "DARKGRAY",
    "LIGHTBLUE", "LIGHTGREEN",   "LIGHTCYAN",   "LIGHTRED", "LIGHTMAGENTA", "YELLOW",
    "WHITE",     "MCGA_SEGMENT", "TXT_SEGMENT", "INKEY$",   "KEYPRESSED",   "PI",
    "AND",       "OR",           "ERROR",       "EVAL",     "RANDOM",       "THEN",
    "ELSE",      "AS",           "FOR"};

struct Table {
  std::vector<HelpEntry> entries;
  std::unordered_map<std::string_view, std::size_t> index;
};

const Table& Help() {
  static const Table table = [] {
    Table t;
    t.entries.reserve(std::size(runtime::kChainKeywords) + std::size(runtime::kClosingKeywords) +
                      std::size(kPredefined));
    auto add = [&t](std::string_view name, bool keyword) {
      if (name == ":" || t.index.count(name) > 0) return;
      t.entries.push_back(HelpEntry{std::string(name), keyword, std::string()});
      t.index.emplace(name, t.entries.size() - 1);
    };
    for (std::string_view k : runtime::kChainKeywords) add(k, true);
    for (std::string_view k : runtime::kClosingKeywords) add(k, true);
    for (std::string_view n : kPredefined) add(n, false);
    return t;
  }();
  return table;
}

}  // namespace

const std::vector<HelpEntry>& HelpEntries() { return Help().entries; }

const HelpEntry* FindHelp(std::string_view upper) {
  const Table& t = Help();
  const auto found = t.index.find(upper);
  return found == t.index.end() ? nullptr : &t.entries[found->second];
}

}  // namespace vorna::lsp
