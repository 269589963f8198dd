// Hexadecimal numbers as the suite prints them: upper-case digits, padded
// with zeros to a width (segments and offsets take four).
#pragma once

#include <cstdio>
#include <string>

namespace vorna {

inline std::string Hex(unsigned value, int width = 4) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*X", width, value);
  return buf;
}

}  // namespace vorna
