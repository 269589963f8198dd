// The --warn and --trace reports of `vorna run`: hooks the runtime and the
// evaluator call, writing FILE:LINE lines on standard error.
#include "tools/vorna/run_reports.h"

#include <cstdio>
#include <set>
#include <string_view>
#include <utility>

#include "eval/eval_state.h"
#include "runtime/runtime.h"

namespace vorna::tools {
namespace {

// The list's file name, and the (line, message) pairs already reported.
struct ReportState {
  std::string file;
  std::set<std::pair<std::size_t, std::string>> warned;
};
ReportState g_reports;

std::size_t CurrentLine() { return runtime::State().statement_index + 1; }

void Warn(std::string_view message) {
  if (!g_reports.warned.emplace(CurrentLine(), std::string(message)).second) return;
  std::fprintf(stderr, "%s:%zu: %.*s\n", g_reports.file.c_str(), CurrentLine(),
               static_cast<int>(message.size()), message.data());
}

// Statement texts and values are code page 437 bytes and may hold control
// characters (a key in INKEY$): anything outside printable ASCII is shown
// as \xNN, so a trace line stays one line.
std::string Shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

void Trace(runtime::TraceEvent event, std::string_view text, std::string_view value) {
  switch (event) {
    case runtime::TraceEvent::kStatement:
      std::fprintf(stderr, "%s:%zu: %s\n", g_reports.file.c_str(), CurrentLine(),
                   Shown(text).c_str());
      break;
    case runtime::TraceEvent::kSkippedWord:
      std::fprintf(stderr, "  skipped %s (no keyword)\n", Shown(text).c_str());
      break;
    case runtime::TraceEvent::kStored:
      // Text values in quotes, so that an empty text shows.
      if (text.find('$') != std::string_view::npos) {
        std::fprintf(stderr, "  %s = \"%s\"\n", Shown(text).c_str(), Shown(value).c_str());
      } else {
        std::fprintf(stderr, "  %s = %s\n", Shown(text).c_str(), Shown(value).c_str());
      }
      break;
  }
}

}  // namespace

void StartWarnings(const std::string& file) {
  g_reports.file = file;
  g_reports.warned.clear();
  runtime::State().on_statement_error = &Warn;
  eval::Eval().on_message = &Warn;
}

void StartTrace(const std::string& file) {
  g_reports.file = file;
  runtime::State().on_trace = &Trace;
}

void StopReports() {
  runtime::State().on_statement_error = nullptr;
  runtime::State().on_trace = nullptr;
  eval::Eval().on_message = nullptr;
}

}  // namespace vorna::tools
