// The help table, built once from runtime/dialect.h.
#include "tools/lsp/help.h"

#include <unordered_map>

#include "runtime/dialect.h"

namespace vorna::lsp {
namespace {

struct Table {
  std::vector<HelpEntry> entries;
  std::unordered_map<std::string, std::size_t> index;
};

WordKind KindOf(dialect::NameKind kind) {
  switch (kind) {
    case dialect::NameKind::kVariable:
      return WordKind::kVariable;
    case dialect::NameKind::kKeyVariable:
      return WordKind::kKeyVariable;
    case dialect::NameKind::kFunction:
    case dialect::NameKind::kTextFunction:
      return WordKind::kFunction;
    case dialect::NameKind::kExpressionWord:
      break;
  }
  return WordKind::kExpressionWord;
}

const Table& Help() {
  static const Table table = [] {
    Table t;
    auto add = [&t](std::string_view name, WordKind kind, std::string_view form,
                    std::string_view text) {
      if (name == ":" || t.index.count(std::string(name)) > 0) return;
      t.entries.push_back(HelpEntry{std::string(name), kind, std::string(form), std::string(text)});
      t.index.emplace(name, t.entries.size() - 1);
    };
    for (const dialect::Statement& s : dialect::kStatements)
      add(s.keyword, WordKind::kStatement, s.form, s.help);
    for (const dialect::Name& n : dialect::kNames) add(n.name, KindOf(n.kind), "", n.help);
    // Words that only stand inside another statement's form.
    const dialect::Statement* if_statement = dialect::FindStatement("IF");
    const dialect::Statement* open = dialect::FindStatement("OPEN");
    add("THEN", WordKind::kFormWord, if_statement->form, "Part of IF.");
    add("ELSE", WordKind::kFormWord, if_statement->form, "Part of IF.");
    add("AS", WordKind::kFormWord, open->form, "Part of OPEN.");
    return t;
  }();
  return table;
}

}  // namespace

const std::vector<HelpEntry>& HelpEntries() { return Help().entries; }

const HelpEntry* FindHelp(std::string_view upper) {
  const Table& t = Help();
  const auto found = t.index.find(std::string(upper));
  return found == t.index.end() ? nullptr : &t.entries[found->second];
}

const char* KindName(WordKind kind) {
  switch (kind) {
    case WordKind::kStatement:
      return "statement";
    case WordKind::kFormWord:
      return "word of a statement";
    case WordKind::kVariable:
      return "predefined variable";
    case WordKind::kKeyVariable:
      return "key variable";
    case WordKind::kFunction:
      return "function";
    case WordKind::kExpressionWord:
      break;
  }
  return "word of an expression";
}

}  // namespace vorna::lsp
