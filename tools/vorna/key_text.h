// The keys of a test case in a form a person writes: plain characters are
// typed as they are, a line end is Enter, and other keys are named in braces
// ({F1}, {ESC}, {UP}, {ALT+KP+}, {CTRL+C}). Turned into the bytes a terminal
// sends for them, which the programs read from a pipe as typed keys.
#pragma once

#include <string>
#include <string_view>

namespace vorna::tools {

struct KeyTextError {
  int line = 0;  // from 1
  std::string message;
};

// The bytes for `text`, or false with the first fault. `{{` is a "{".
bool KeyTextBytes(std::string_view text, std::string* bytes, KeyTextError* error);

}  // namespace vorna::tools
