// The open documents: each text as the editor sent it, with what the
// features derive from it (lines, the checker's text, the variables).
#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/lsp/analysis.h"
#include "tools/lsp/text.h"

namespace vorna::lsp {

// At most this many characters without a code page 437 form are reported.
inline constexpr std::size_t kMaxUnmapped = 200;

struct Document {
  std::string text;  // UTF-8, as the editor holds it
  long long version = 0;
  std::vector<std::size_t> line_starts;
  std::string checker_text;  // code page 437, LF between lines
  std::vector<std::size_t> checker_starts;
  std::vector<Unmapped> unmapped;
  std::optional<Analysis> analysis;  // made when a feature first needs it
  bool diagnostics_due = false;
  long long due_ms = 0;  // when to publish them (debounce)
};

struct DocumentStore {
  std::map<std::string, Document> documents;  // by URI
  std::size_t total_bytes = 0;
};

// Replaces a document's text and drops what was derived from the old one.
void SetText(DocumentStore& store, Document& doc, std::string text);
void Close(DocumentStore& store, const std::string& uri);

const Analysis& AnalysisOf(Document& doc);

// The checker's line `line` (0-based); empty past the end.
std::string_view CheckerLine(const Document& doc, std::size_t line);
// The character column of an editor position (UTF-16 column).
std::size_t CharColumn(const Document& doc, std::size_t line, std::size_t utf16);
// An LSP range for a span of characters.
nlohmann::json RangeOf(const Document& doc, const Span& span);

}  // namespace vorna::lsp
