// The document store. Derived data is rebuilt on every change of a text
// (full sync: the editor sends the whole text), in time linear in its size.
#include "tools/lsp/documents.h"

namespace vorna::lsp {

void SetText(DocumentStore& store, Document& doc, std::string text) {
  store.total_bytes -= doc.text.size();
  doc.text = std::move(text);
  store.total_bytes += doc.text.size();
  doc.line_starts = LineStarts(doc.text);
  doc.unmapped.clear();
  doc.checker_text = CheckerText(doc.text, &doc.unmapped, kMaxUnmapped);
  doc.checker_starts = LineStarts(doc.checker_text);
  doc.analysis.reset();
}

void Close(DocumentStore& store, const std::string& uri) {
  const auto found = store.documents.find(uri);
  if (found == store.documents.end()) return;
  store.total_bytes -= found->second.text.size();
  store.documents.erase(found);
}

const Analysis& AnalysisOf(Document& doc) {
  if (!doc.analysis) doc.analysis = Analyse(doc.checker_text);
  return *doc.analysis;
}

std::string_view CheckerLine(const Document& doc, std::size_t line) {
  return LineAt(doc.checker_text, doc.checker_starts, line);
}

std::size_t CharColumn(const Document& doc, std::size_t line, std::size_t utf16) {
  const std::string_view text = LineAt(doc.text, doc.line_starts, line);
  const std::size_t byte = Utf16ToByte(text, utf16);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < byte; ++i) {
    // Count the bytes that start a character (not UTF-8 continuation bytes).
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

nlohmann::json RangeOf(const Document& doc, const Span& span) {
  const ColumnMap map = MapColumns(LineAt(doc.text, doc.line_starts, span.line));
  const auto position = [&](std::size_t column) {
    return nlohmann::json{{"line", span.line}, {"character", CharToUtf16(map, column)}};
  };
  return {{"start", position(span.column)}, {"end", position(span.column + span.length)}};
}

}  // namespace vorna::lsp
