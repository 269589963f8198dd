// The `vorna check` verb: options, reading the file (a character without a
// code page 437 form is a finding, and checking goes on), and the findings
// as FILE:LINE:COLUMN lines or JSON objects.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "runtime/runtime.h"
#include "tools/vorna/check.h"
#include "tools/vorna/run_build.h"

namespace vorna::tools {
namespace {

constexpr const char* kCheckUsage =
    "Usage: vorna check [--format json] FILE\n"
    "Looks for likely mistakes in the statement list in FILE without running it:\n"
    "words that are no statement (a typo, an assignment without LET), IF without\n"
    "THEN, unbalanced brackets and quotes, names over 22 characters, more than 151\n"
    "variables, statements over 255 characters, tabs, channels outside 0-47,\n"
    "READ or WRITE on a channel no earlier line opens (or opens the other way),\n"
    "unknown function names, two operators in a row, a missing ',' between\n"
    "arguments, characters without a code page 437 form, variable names inside\n"
    "quoted texts, and names used in a calculation before anything is stored in\n"
    "them. Each finding is a line on standard error:\n"
    "FILE:LINE:COLUMN: message\n"
    "FILE - reads standard input; a first line starting with #! is skipped.\n"
    "  --format json   one JSON object a line on standard output instead: file,\n"
    "                  line, column, end_column, severity (error or warning),\n"
    "                  code (stable), message\n"
    "Exit status: 0 nothing found, 1 findings (or FILE unreadable), 2 usage error.\n";

void PrintFinding(const std::string& file, const Finding& f, bool json) {
  if (!json) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", file.c_str(), f.line, f.column, f.message.c_str());
    return;
  }
  // The list's characters are code page 437 bytes; JSON needs UTF-8, so
  // bytes that are no valid UTF-8 are replaced rather than refused.
  const nlohmann::json object = {{"file", file},
                                 {"line", f.line},
                                 {"column", f.column},
                                 {"end_column", f.end_column},
                                 {"severity", SeverityName(f.severity)},
                                 {"code", f.code},
                                 {"message", f.message}};
  std::printf("%s\n",
              object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

int VornaCheck(int argc, char** argv) {
  std::string file;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kCheckUsage, stdout);
      return 0;
    }
    if (arg == "--format") {
      const std::string_view format = i + 1 < argc ? argv[i + 1] : "";
      if (format != "json" && format != "text") {
        return UsageError("check", "--format takes json or text");
      }
      json = format == "json";
      ++i;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("check", "unknown option " + std::string(arg));
    }
    if (!file.empty()) {
      return UsageError("check", "only one FILE may be given");
    }
    file = arg;
  }
  if (file.empty()) {
    return UsageError("check", "missing FILE");
  }
  std::string text;
  std::string error;
  std::vector<runtime::UnmappedChar> unmapped;
  if (!runtime::ReadStatementText(file, &text, &error, &unmapped)) {
    std::fprintf(stderr, "vorna check: %s\n", error.c_str());
    return 1;
  }
  const std::vector<Finding> findings = CheckStatements(text, unmapped);
  for (const Finding& f : findings) PrintFinding(file, f, json);
  return findings.empty() ? 0 : 1;
}

}  // namespace vorna::tools
