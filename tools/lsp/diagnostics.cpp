// Findings to diagnostics: the checker gives a line, a column range in
// characters, a severity and a stable code; the columns become UTF-16
// columns of the editor's line. The characters without a code page 437 form,
// found where the editor's text is decoded, go to the checker with their
// places, so the editor shows what `vorna check` prints.
#include "tools/lsp/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/vorna/check.h"

namespace vorna::lsp {
namespace {

// Columns of one line as UTF-16 columns; the map of the last line asked for
// is kept, as findings come in line order and a long line may carry many.
struct LineMaps {
  const Document& doc;
  std::size_t line = static_cast<std::size_t>(-1);
  ColumnMap map;

  const ColumnMap& For(std::size_t l) {
    if (l != line) {
      map = MapColumns(LineAt(doc.text, doc.line_starts, l));
      line = l;
    }
    return map;
  }
};

nlohmann::json Diagnostic(LineMaps& maps, std::size_t line, std::size_t begin, std::size_t end,
                          int severity, const std::string& code, const std::string& message) {
  const ColumnMap& map = maps.For(line);
  const auto position = [&](std::size_t column) {
    return nlohmann::json{{"line", line}, {"character", CharToUtf16(map, column)}};
  };
  return {{"range", {{"start", position(begin)}, {"end", position(end)}}},
          {"severity", severity},
          {"code", code},
          {"source", "vorna"},
          {"message", message}};
}

// The editor's characters without a form, as the checker takes them.
std::vector<runtime::UnmappedChar> ForChecker(const std::vector<Unmapped>& unmapped) {
  std::vector<runtime::UnmappedChar> out;
  out.reserve(unmapped.size());
  for (const Unmapped& u : unmapped) {
    char name[16];
    std::snprintf(name, sizeof name, " (U+%04X)", static_cast<unsigned>(u.code_point));
    out.push_back(runtime::UnmappedChar{static_cast<int>(u.line) + 1,
                                        static_cast<int>(u.char_column) + 1, u.utf8 + name});
  }
  return out;
}

}  // namespace

nlohmann::json Diagnostics(const Document& doc, std::size_t max_count,
                           std::size_t max_checked_bytes) {
  nlohmann::json out = nlohmann::json::array();
  LineMaps maps{doc, static_cast<std::size_t>(-1), ColumnMap{}};
  if (doc.checker_text.size() > max_checked_bytes) {
    out.push_back(Diagnostic(maps, 0, 0, 0, kSeverityInformation, "not-checked-live",
                             "the list is larger than " + std::to_string(max_checked_bytes >> 10) +
                                 " KiB: it is not checked as you type (run vorna check on it)"));
    return out;
  }
  const std::vector<tools::Finding> findings =
      tools::CheckStatements(doc.checker_text, ForChecker(doc.unmapped));
  for (std::size_t i = 0; i < findings.size() && i < max_count; ++i) {
    const tools::Finding& f = findings[i];
    const std::size_t line = f.line > 0 ? static_cast<std::size_t>(f.line - 1) : 0;
    const std::size_t begin = f.column > 0 ? static_cast<std::size_t>(f.column - 1) : 0;
    const std::size_t end =
        f.end_column > f.column ? static_cast<std::size_t>(f.end_column - 1) : begin + 1;
    const int severity = f.severity == tools::Severity::kError ? kSeverityError : kSeverityWarning;
    out.push_back(Diagnostic(maps, line, begin, end, severity, f.code, f.message));
  }
  if (findings.size() > max_count) {
    out.push_back(Diagnostic(maps, 0, 0, 0, kSeverityInformation, "too-many-findings",
                             std::to_string(findings.size() - max_count) +
                                 " more findings are not shown (vorna check lists them all)"));
  }
  return out;
}

}  // namespace vorna::lsp
