// `vorna check FILE`: finds what is most likely a mistake in a statement
// list without running it. The dialect forgives everything silently (a word
// that is no keyword is skipped, a failing statement is abandoned), so these
// are the places where a program quietly does something else than written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace vorna::tools {

enum class Severity : std::uint8_t { kError, kWarning };

// One finding. The code names the kind of finding and stays the same from
// release to release (editors and CI filter on it); the message may change.
struct Finding {
  int line = 0;        // 1-based
  int column = 0;      // 1-based, in the line as written
  int end_column = 0;  // one past the last column the finding covers
  Severity severity = Severity::kWarning;
  std::string code;
  std::string message;
};

// "error" or "warning".
std::string_view SeverityName(Severity severity);

// Checks a statement list (one statement a line, LF or CR LF, as the
// runtime's loader splits it); the findings in line and column order.
// `unmapped`: the characters the reading found without a code page 437 form
// (they read as "?"), each reported at its column.
std::vector<Finding> CheckStatements(std::string_view text,
                                     const std::vector<runtime::UnmappedChar>& unmapped = {});

// The verb: findings as FILE:LINE:COLUMN: message on stderr; exit status 0
// when clean, 1 with findings or an unreadable file, 2 on usage errors.
int VornaCheck(int argc, char** argv);

}  // namespace vorna::tools
