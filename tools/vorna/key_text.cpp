// Readable key names to terminal bytes, in the forms the suite's key decoder
// reads: xterm's cursor and function keys (ESC [ or ESC O, with a modifier
// parameter for Shift, Alt and Ctrl), the application keypad, and the CSI u
// form for Esc, whose lone byte a pipe could not tell from Alt + the next key.
#include "tools/vorna/key_text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vorna::tools {
namespace {

enum class Form : std::uint8_t {
  kByte,   // one byte; modifiers not allowed
  kCsi,    // ESC [ final, or ESC [ 1 ; m final
  kSs3,    // ESC O final, or ESC [ 1 ; m final
  kTilde,  // ESC [ n ~, or ESC [ n ; m ~
  kCsiU,   // ESC [ code u, or ESC [ code ; m u
};

struct NamedKey {
  std::string_view name;
  Form form;
  int code;  // the byte, final character or number
};

constexpr std::array<NamedKey, 34> kNamed = {{
    {"ENTER", Form::kByte, '\r'},     {"TAB", Form::kByte, '\t'},  {"BS", Form::kByte, 0x7F},
    {"BACKSPACE", Form::kByte, 0x7F}, {"ESC", Form::kCsiU, 27},    {"SPACE", Form::kByte, ' '},
    {"UP", Form::kCsi, 'A'},          {"DOWN", Form::kCsi, 'B'},   {"RIGHT", Form::kCsi, 'C'},
    {"LEFT", Form::kCsi, 'D'},        {"HOME", Form::kCsi, 'H'},   {"END", Form::kCsi, 'F'},
    {"INS", Form::kTilde, 2},         {"INSERT", Form::kTilde, 2}, {"DEL", Form::kTilde, 3},
    {"DELETE", Form::kTilde, 3},      {"PGUP", Form::kTilde, 5},   {"PGDN", Form::kTilde, 6},
    {"F1", Form::kSs3, 'P'},          {"F2", Form::kSs3, 'Q'},     {"F3", Form::kSs3, 'R'},
    {"F4", Form::kSs3, 'S'},          {"F5", Form::kTilde, 15},    {"F6", Form::kTilde, 17},
    {"F7", Form::kTilde, 18},         {"F8", Form::kTilde, 19},    {"F9", Form::kTilde, 20},
    {"F10", Form::kTilde, 21},        {"F11", Form::kTilde, 23},   {"F12", Form::kTilde, 24},
    {"KP+", Form::kSs3, 'k'},         {"KP-", Form::kSs3, 'm'},    {"KP*", Form::kSs3, 'j'},
    {"KP/", Form::kSs3, 'o'},
}};

// xterm's modifier bits: 1 Shift, 2 Alt, 4 Ctrl (the parameter is 1 + bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

std::string Upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// One braced name (without the braces) as bytes; "" when it names no key.
std::string KeyBytes(std::string_view key_name, std::string* why) {
  std::string name = Upper(key_name);
  int mods = 0;
  // Modifier prefixes; a name may itself end in "+" (KP+), so a prefix is
  // only taken while something follows it.
  for (;;) {
    const std::size_t plus = name.find('+');
    if (plus == std::string::npos || plus + 1 >= name.size()) break;
    const std::string prefix = name.substr(0, plus);
    if (prefix == "SHIFT") {
      mods |= kShift;
    } else if (prefix == "ALT") {
      mods |= kAlt;
    } else if (prefix == "CTRL") {
      mods |= kCtrl;
    } else {
      break;
    }
    name.erase(0, plus + 1);
  }
  const std::string esc = "\x1b";
  const std::string param = std::to_string(1 + mods);
  for (const NamedKey& k : kNamed) {
    if (k.name != name) continue;
    switch (k.form) {
      case Form::kByte:
        if (mods == kAlt) return esc + static_cast<char>(k.code);
        if (mods != 0) break;
        return std::string(1, static_cast<char>(k.code));
      case Form::kCsi:
      case Form::kSs3: {
        // With modifiers both take xterm's CSI 1 ; m form.
        std::string out = esc;
        out += mods != 0 ? "[1;" + param : (k.form == Form::kCsi ? "[" : "O");
        out += static_cast<char>(k.code);
        return out;
      }
      case Form::kTilde:
        return esc + "[" + std::to_string(k.code) + (mods == 0 ? "" : ";" + param) + "~";
      case Form::kCsiU:
        return esc + "[" + std::to_string(k.code) + (mods == 0 ? "" : ";" + param) + "u";
    }
    *why = "the key {" + std::string(key_name) + "} cannot be typed with those modifiers";
    return {};
  }
  // A single character with modifiers: Ctrl makes a letter its control
  // code, Alt puts ESC before it.
  if (name.size() == 1) {
    char c = key_name.back();
    if ((mods & kShift) != 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((mods & kCtrl) != 0) {
      if (!std::isalpha(static_cast<unsigned char>(c))) {
        *why = "Ctrl goes only with a letter in {" + std::string(key_name) + "}";
        return {};
      }
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)) & 0x1F);
    }
    return (mods & kAlt) != 0 ? esc + c : std::string(1, c);
  }
  *why = "unknown key {" + std::string(key_name) + "}";
  return {};
}

}  // namespace

bool KeyTextBytes(std::string_view text, std::string* bytes, KeyTextError* error) {
  bytes->clear();
  int line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      *bytes += '\r';
      ++line;
    } else if (c == '\r') {
      // CR LF line ends are one Enter.
      *bytes += '\r';
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
        ++line;
      }
    } else if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        *bytes += '{';
        ++i;
        continue;
      }
      const std::size_t close = text.find('}', i + 1);
      const std::size_t newline = text.find('\n', i);
      if (close == std::string_view::npos || close > newline) {
        *error = {line, "'{' without its '}' (write {{ for a '{')"};
        return false;
      }
      if (close == i + 1) {
        *error = {line, "{} names no key"};
        return false;
      }
      std::string why;
      const std::string key = KeyBytes(text.substr(i + 1, close - i - 1), &why);
      if (key.empty()) {
        *error = {line, why};
        return false;
      }
      *bytes += key;
      i = close;
    } else {
      *bytes += c;
    }
  }
  return true;
}

}  // namespace vorna::tools
