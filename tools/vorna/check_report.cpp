// Reporting a finding of `vorna check`: every code with its severity, the
// span in the line as written, and the two output forms (FILE:LINE:COLUMN
// lines, or one JSON object a line for editors and CI).
#include <algorithm>

#include "tools/vorna/check_state.h"

namespace vorna::tools {
namespace check {
namespace {

// Every finding's code with its severity: errors are statements that fail
// or do something else than written, warnings are likely mistakes.
struct CodeSeverity {
  std::string_view code;
  Severity severity;
};
constexpr CodeSeverity kCodes[] = {
    {"tab-separator", Severity::kWarning},
    {"unmatched-bracket", Severity::kError},
    {"unclosed-bracket", Severity::kError},
    {"unclosed-quote", Severity::kError},
    {"assignment-without-let", Severity::kError},
    {"line-number", Severity::kWarning},
    {"unknown-statement", Severity::kError},
    {"skipped-word", Severity::kWarning},
    {"unstored-name", Severity::kWarning},
    {"let-without-name", Severity::kError},
    {"let-without-equals", Severity::kError},
    {"comma-in-prompt", Severity::kError},
    {"input-without-name", Severity::kError},
    {"channel-range", Severity::kError},
    {"channel-not-open", Severity::kError},
    {"channel-direction", Severity::kError},
    {"if-without-then", Severity::kError},
    {"if-without-comparison", Severity::kError},
    {"no-loops", Severity::kWarning},
    {"no-subroutines", Severity::kWarning},
    {"long-name", Severity::kWarning},
    {"name-clash", Severity::kWarning},
    {"too-many-variables", Severity::kError},
    {"name-in-quotes", Severity::kWarning},
    {"statement-too-long", Severity::kError},
    {"unknown-function", Severity::kError},
    {"double-operator", Severity::kError},
    {"missing-comma", Severity::kError},
    {"no-code-page-form", Severity::kError},
};

}  // namespace

void Report(CheckState& s, int column, int end_column, std::string_view code, std::string message) {
  Severity severity = Severity::kWarning;
  for (const CodeSeverity& c : kCodes) {
    if (c.code == code) severity = c.severity;
  }
  s.findings.push_back(Finding{s.line, column, std::max(end_column, column + 1), severity,
                               std::string(code), std::move(message)});
}

void ReportWord(CheckState& s, const Word& w, std::string_view code, std::string message) {
  const int end = w.text.empty() ? w.column + 1 : ColumnOf(s, w, w.text.size() - 1) + 1;
  Report(s, w.column, end, code, std::move(message));
}

int ColumnOf(const CheckState& s, const Word& w, std::size_t offset) {
  const std::size_t at = static_cast<std::size_t>(w.at) + offset;
  if (at < s.prepared.columns.size()) return s.prepared.columns[at];
  return w.column + static_cast<int>(offset);
}

}  // namespace check

std::string_view SeverityName(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

}  // namespace vorna::tools
