// The requests on a document's text: hover, completion, definition,
// references and document symbols. Each takes the request's params (already
// checked to hold a position where one is needed) and returns its result.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/lsp/documents.h"

namespace vorna::lsp {

// References beyond this many are left out (a 10 MB list can hold millions).
inline constexpr std::size_t kMaxReferences = 10000;

struct Position {
  std::size_t line = 0;
  std::size_t character = 0;  // UTF-16 column
};

nlohmann::json Hover(Document& doc, Position at);
nlohmann::json Completion(Document& doc, Position at);
nlohmann::json Definition(Document& doc, const std::string& uri, Position at);
nlohmann::json References(Document& doc, const std::string& uri, Position at,
                          bool include_declaration);
nlohmann::json DocumentSymbols(Document& doc);

}  // namespace vorna::lsp
