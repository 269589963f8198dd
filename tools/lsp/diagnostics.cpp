// Findings to diagnostics: the checker gives a line and a column in
// characters; the range runs over the word found there, and columns become
// UTF-16 columns of the editor's line. Characters without a code page 437
// form are found here, where the editor's text is decoded.
#include "tools/lsp/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/vorna/check.h"

namespace vorna::lsp {
namespace {

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
         c == '_' || c == '.';
}

// ---- Adaptor to the checker's Finding (line, column, message). Until the
// checker reports a severity, a code and an end column itself, they are
// derived here: an over-long statement is an error (the list is refused),
// everything else a warning; the range covers the word at the column.
struct Shape {
  int severity = kSeverityWarning;
  std::string code;
  std::size_t end_column = 0;  // 0-based, exclusive, in characters
};

Shape ShapeOf(const tools::Finding& f, std::string_view line) {
  Shape s;
  const std::size_t begin = f.column > 0 ? static_cast<std::size_t>(f.column - 1) : 0;
  if (f.message.rfind("statement longer than", 0) == 0) {
    s.severity = kSeverityError;
    s.code = "statement-too-long";
    s.end_column = std::max(line.size(), begin + 1);
    return s;
  }
  s.code = "check";
  std::size_t end = begin;
  while (end < line.size() && IsWordChar(line[end])) ++end;
  s.end_column = end > begin ? end : begin + 1;
  return s;
}
// ---- end of the adaptor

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

std::string NoFormMessage(std::uint32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return std::string("the character ") + name +
         " has no code page 437 form: vorna run and vorna build refuse the file";
}

}  // namespace

nlohmann::json Diagnostics(const Document& doc, std::size_t max_count,
                           std::size_t max_checked_bytes) {
  nlohmann::json out = nlohmann::json::array();
  const bool checked = doc.checker_text.size() <= max_checked_bytes;
  const std::vector<tools::Finding> findings =
      checked ? tools::CheckStatements(doc.checker_text) : std::vector<tools::Finding>();
  std::size_t shown = 0;
  LineMaps maps{doc, static_cast<std::size_t>(-1), ColumnMap{}};
  if (!checked) {
    out.push_back(Diagnostic(maps, 0, 0, 0, kSeverityInformation, "not-checked-live",
                             "the list is larger than " + std::to_string(max_checked_bytes >> 10) +
                                 " KiB: it is not checked as you type (run vorna check on it)"));
  }
  std::size_t next_unmapped = 0;
  // Both lists are in line order: merged so the result is too.
  auto flush_unmapped = [&](std::size_t up_to_line) {
    while (next_unmapped < doc.unmapped.size() && doc.unmapped[next_unmapped].line <= up_to_line) {
      const Unmapped& u = doc.unmapped[next_unmapped++];
      if (shown++ < max_count)
        out.push_back(Diagnostic(maps, u.line, u.char_column, u.char_column + 1, kSeverityError,
                                 "no-cp437-form", NoFormMessage(u.code_point)));
    }
  };
  for (const tools::Finding& f : findings) {
    const std::size_t line = f.line > 0 ? static_cast<std::size_t>(f.line - 1) : 0;
    flush_unmapped(line);
    if (shown++ >= max_count) continue;
    const std::string_view text = CheckerLine(doc, line);
    const Shape s = ShapeOf(f, text);
    const std::size_t begin = f.column > 0 ? static_cast<std::size_t>(f.column - 1) : 0;
    out.push_back(Diagnostic(maps, line, begin, s.end_column, s.severity, s.code, f.message));
  }
  flush_unmapped(static_cast<std::size_t>(-1));
  if (shown > max_count) {
    out.push_back(Diagnostic(maps, 0, 0, 0, kSeverityInformation, "too-many-findings",
                             std::to_string(shown - max_count) +
                                 " more findings are not shown (vorna check lists them all)"));
  }
  return out;
}

}  // namespace vorna::lsp
