// The terminal capabilities the presenter takes from terminfo, and reading
// them. Private to platform/host (the presenter in terminal.cpp uses it).
#pragma once

#include <cstddef>

namespace vorna::host {

constexpr std::size_t kSmallText = 64;

// The capabilities the presenter takes from terminfo.
struct Capabilities {
  char keypad_on[kSmallText] = "\x1b[?1h\x1b=\x1b[>1u";
  char keypad_off[kSmallText] = "\x1b[?1l\x1b>\x1b[<u";
  char cursor_normal[kSmallText] = "\x1b[?25h";
  bool usable = true;
  bool truecolour = false;
  bool xenl = false;
  int columns = 0;
  int rows = 0;
};

// Fills `caps` from the terminfo entry of `term` (on terminal `fd`); leaves
// the defaults when terminfo or the entry is not there.
void ReadTerminfo(const char* term, int fd, Capabilities& caps);

}  // namespace vorna::host
