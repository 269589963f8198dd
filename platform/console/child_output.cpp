// The filter between SHELL's child and the teletype: a small escape-sequence
// state machine (enough to skip what terminal programs send) and UTF-8
// decoding.
#include "platform/console/child_output.h"

#include <cstring>

#include "platform/common/utf8.h"

namespace vorna::console {
namespace {

using State = ChildOutputFilter::State;

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kBel = 0x07;

bool TeletypeControl(std::uint8_t b) {
  return b == '\r' || b == '\n' || b == '\b' || b == kBel || b == '\t';
}

// Decodes what the UTF-8 buffer holds as far as it is complete.
void DrainUtf8(ChildOutputFilter& f, std::string& out) {
  while (f.utf8_len > 0) {
    const Utf8Char c = DecodeUtf8(f.utf8, f.utf8_len);
    if (c.truncated) return;
    std::size_t used = c.length;
    if (used == 0) {
      out += static_cast<char>(f.utf8[0]);  // not UTF-8: a code page 437 byte
      used = 1;
    } else {
      const int cp437 = TextCharToCp437(c.code_point);
      out += cp437 < 0 ? '?' : static_cast<char>(cp437);
    }
    std::memmove(f.utf8, f.utf8 + used, f.utf8_len - used);
    f.utf8_len -= used;
  }
}

void Text(ChildOutputFilter& f, std::uint8_t b, std::string& out) {
  if (b >= 0x80) {
    f.utf8[f.utf8_len++] = b;
    DrainUtf8(f, out);
    return;
  }
  // A sequence cut short by a plain byte: its bytes stand for themselves.
  for (std::size_t i = 0; i < f.utf8_len; ++i) out += static_cast<char>(f.utf8[i]);
  f.utf8_len = 0;
  if (b == kEsc) {
    f.state = State::kEscape;
  } else if ((b >= 0x20 && b < 0x7F) || TeletypeControl(b)) {
    out += static_cast<char>(b);
  }
  // Other controls and DEL have no place on the teletype.
}

}  // namespace

void FilterChildOutput(ChildOutputFilter& f, std::string_view bytes, std::string& out) {
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if ((b == kCan || b == kSub) && f.state != State::kText) {
      f.state = State::kText;  // cancels a sequence
      continue;
    }
    switch (f.state) {
      case State::kText:
        Text(f, b, out);
        break;
      case State::kEscape:
        if (b == '[') {
          f.state = State::kCsi;
        } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
          f.state = State::kString;
        } else if (b >= 0x20 && b <= 0x2F) {
          f.state = State::kEscapeIntermediate;
        } else if (b != kEsc) {
          f.state = State::kText;
        }
        break;
      case State::kEscapeIntermediate:
        if (b >= 0x30 && b <= 0x7E) f.state = State::kText;
        break;
      case State::kCsi:
        if (b >= 0x40 && b <= 0x7E) f.state = State::kText;
        if (b == kEsc) f.state = State::kEscape;
        break;
      case State::kString:
        if (b == kBel) f.state = State::kText;
        if (b == kEsc) f.state = State::kStringEscape;
        break;
      case State::kStringEscape:
        f.state = b == '\\' ? State::kText : State::kString;
        break;
    }
  }
}

}  // namespace vorna::console
