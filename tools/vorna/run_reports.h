// What `vorna run` tells on standard error beside the program's own screen:
// with --warn each failed statement and each evaluator message, with
// --trace each statement, skipped word and stored variable, all as
// FILE:LINE of the list.
#pragma once

#include <string>

namespace vorna::tools {

// --warn: statement errors and evaluator messages, each (line, message)
// once.
void StartWarnings(const std::string& file);
// --trace: like sh -x, each statement as prepared, then indented under it
// the words skipped as no keyword and the variables stored.
void StartTrace(const std::string& file);
// Both off again (a second run in the same process).
void StopReports();

}  // namespace vorna::tools
