// A unified diff of two texts, line by line, for showing what a test case
// expected beside what the run gave.
#pragma once

#include <string>
#include <string_view>

namespace vorna::tools {

// "" when the texts are equal; otherwise "--- from_name", "+++ to_name" and
// hunks with three lines of context. A text that does not end in a line
// end gets the mark "\ No newline at end of file", as diff(1) gives it.
std::string UnifiedDiff(std::string_view from, std::string_view to, std::string_view from_name,
                        std::string_view to_name);

}  // namespace vorna::tools
