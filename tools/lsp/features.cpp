// Hover, completion, definition, references and symbols over the variables
// the analysis found and the help table. A position is turned into the name
// under it in the checker's line; names inside quotes are texts, not names.
#include "tools/lsp/features.h"

#include <optional>

#include "tools/lsp/help.h"

namespace vorna::lsp {
namespace {

// LSP kinds.
constexpr int kCompletionFunction = 3;
constexpr int kCompletionVariable = 6;
constexpr int kCompletionKeyword = 14;
constexpr int kCompletionConstant = 21;
constexpr int kSymbolVariable = 13;
constexpr int kSymbolArray = 18;

// A line as shown in a hover: at most this many bytes, cut on a character.
constexpr std::size_t kShownLineBytes = 160;

std::optional<NameToken> NameUnder(Document& doc, Position at) {
  if (at.line >= doc.line_starts.size()) return std::nullopt;
  return NameAt(CheckerLine(doc, at.line), CharColumn(doc, at.line, at.character));
}

const Variable* VariableUnder(Document& doc, Position at, NameToken* token = nullptr) {
  const std::optional<NameToken> name = NameUnder(doc, at);
  if (!name) return nullptr;
  if (token) *token = *name;
  const Analysis& a = AnalysisOf(doc);
  const auto found = a.by_key.find(NameKey(name->upper));
  return found == a.by_key.end() ? nullptr : &a.variables[found->second];
}

std::string ShownLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.size() <= kShownLineBytes) return std::string(line);
  std::size_t cut = kShownLineBytes;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return std::string(line.substr(0, cut)) + "...";
}

nlohmann::json Location(const Document& doc, const std::string& uri, const Span& span) {
  return {{"uri", uri}, {"range", RangeOf(doc, span)}};
}

}  // namespace

nlohmann::json Hover(Document& doc, Position at) {
  NameToken token;
  std::string markdown;
  if (const Variable* v = VariableUnder(doc, at, &token)) {
    const std::size_t line = v->first_store.line;
    markdown = "**" + v->name + "**" + (v->array ? " (array)" : "") + ": first stored on line " +
               std::to_string(line + 1) + "\n\n```\n" +
               ShownLine(LineAt(doc.text, doc.line_starts, line)) + "\n```";
  } else if (token.length > 0) {
    const HelpEntry* help = FindHelp(token.upper);
    if (!help) return nullptr;
    markdown = "**" + help->name + "** (" + KindName(help->kind) + ")";
    if (!help->form.empty()) markdown += "\n\n```\n" + help->form + "\n```";
    if (!help->text.empty()) markdown += "\n\n" + help->text;
  } else {
    return nullptr;
  }
  return {{"contents", {{"kind", "markdown"}, {"value", markdown}}},
          {"range", RangeOf(doc, Span{at.line, token.column, token.length})}};
}

nlohmann::json Completion(Document& doc, Position at) {
  nlohmann::json items = nlohmann::json::array();
  for (const HelpEntry& e : HelpEntries()) {
    const int kind = e.kind == WordKind::kStatement || e.kind == WordKind::kFormWord
                         ? kCompletionKeyword
                     : e.kind == WordKind::kFunction ? kCompletionFunction
                                                     : kCompletionConstant;
    nlohmann::json item = {{"label", e.name}, {"kind", kind}};
    if (!e.form.empty()) item["detail"] = e.form;
    if (!e.text.empty()) item["documentation"] = {{"kind", "markdown"}, {"value", e.text}};
    items.push_back(std::move(item));
  }
  // Variables stored on the lines above: the runtime knows no other yet.
  for (const Variable& v : AnalysisOf(doc).variables) {
    if (v.first_store.line >= at.line) continue;
    items.push_back({{"label", v.name},
                     {"kind", kCompletionVariable},
                     {"detail", "stored first on line " + std::to_string(v.first_store.line + 1)}});
  }
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

nlohmann::json Definition(Document& doc, const std::string& uri, Position at) {
  const Variable* v = VariableUnder(doc, at);
  if (!v) return nullptr;
  return Location(doc, uri, v->first_store);
}

nlohmann::json References(Document& doc, const std::string& uri, Position at,
                          bool include_declaration) {
  const Variable* v = VariableUnder(doc, at);
  if (!v) return nullptr;
  nlohmann::json out = nlohmann::json::array();
  for (const Span& s : FindUses(doc.checker_text, NameKey(v->name), kMaxReferences)) {
    if (!include_declaration && s.line == v->first_store.line && s.column == v->first_store.column)
      continue;
    out.push_back(Location(doc, uri, s));
  }
  return out;
}

nlohmann::json DocumentSymbols(Document& doc) {
  nlohmann::json out = nlohmann::json::array();
  for (const Variable& v : AnalysisOf(doc).variables) {
    const std::size_t chars = CheckerLine(doc, v.first_store.line).size();
    out.push_back({{"name", v.name},
                   {"kind", v.array ? kSymbolArray : kSymbolVariable},
                   {"detail", "line " + std::to_string(v.first_store.line + 1)},
                   {"range", RangeOf(doc, Span{v.first_store.line, 0, chars})},
                   {"selectionRange", RangeOf(doc, v.first_store)}});
  }
  return out;
}

}  // namespace vorna::lsp
