// UTF-8 text to code page 437: decoding one character at a time, whole-text
// validity, and the byte a character takes on the PC (ASCII as itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorna {

// One character at the front of some bytes. `length` 0: the front is not a
// valid UTF-8 sequence (overlong forms, surrogates and code points past
// U+10FFFF included); `truncated`: it is the valid start of one that the
// bytes cut short.
struct Utf8Char {
  std::uint32_t code_point = 0;
  std::size_t length = 0;
  bool truncated = false;
};
Utf8Char DecodeUtf8(const std::uint8_t* bytes, std::size_t n);

bool IsValidUtf8(std::string_view text);

// The code page 437 byte of a character from a text: code points below 80h
// as themselves (controls stay controls), others by their glyph; -1 when the
// PC has no such character.
int TextCharToCp437(std::uint32_t code_point);

}  // namespace vorna
