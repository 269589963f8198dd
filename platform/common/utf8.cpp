// UTF-8 decoding for text that reaches the PC's screen: statement files and
// the output of SHELL's child.
#include "platform/common/utf8.h"

#include "platform/common/cp437.h"

namespace vorna {

Utf8Char DecodeUtf8(const std::uint8_t* bytes, std::size_t n) {
  Utf8Char c;
  if (n == 0) return c;
  const std::uint8_t b0 = bytes[0];
  std::size_t length = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if (b0 < 0x80) {
    c.code_point = b0;
    c.length = 1;
    return c;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1Fu;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0Fu;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07u;
    min = 0x10000;
  } else {
    return c;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= n) {
      c.truncated = true;
      return c;
    }
    if ((bytes[i] & 0xC0) != 0x80) return c;
    cp = (cp << 6) | (bytes[i] & 0x3Fu);
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8;
    // checked as soon as the second byte tells, so a cut sequence is judged
    // as far as it goes.
    if (i == 1 && length >= 3) {
      const std::uint32_t top = cp << (6 * (length - 2));
      if (top < min || (top >= 0xD800 && top <= 0xDFFF) || top > 0x10FFFF) return c;
    }
  }
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return c;
  c.code_point = cp;
  c.length = length;
  return c;
}

bool IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Char c = DecodeUtf8(bytes + at, text.size() - at);
    if (c.length == 0) return false;
    at += c.length;
  }
  return true;
}

int TextCharToCp437(std::uint32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  return CodePointToCp437(code_point);
}

}  // namespace vorna
