// The key decoder: bytes from xterm-compatible terminals, tmux and the Linux
// console turned into BIOS keys (ASCII code, set 1 scan code, shift byte).
//
// Which key a byte, final or code point names is data: constexpr tables, one
// row per key form (key_tables.h). One pure function, DecodeFront, parses the first key of a
// byte string with them or says that more bytes are needed; the incremental
// interface around it only keeps the unfinished tail.
#include "platform/host/keys.h"

#include <cstring>

#include "platform/common/cp437.h"
#include "platform/host/key_tables.h"

namespace vorna::host {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kMaxSequence = 32;  // longer "sequences" are noise

using namespace key_tables;  // the tables (key_tables.h)

enum class Parse { kKey, kSkip, kIncomplete };

struct Decoded {
  Parse parse = Parse::kSkip;
  KeyEvent key{};
  std::size_t used = 0;
  bool sequence = false;  // came from an escape sequence, not a single byte
};

Decoded Incomplete() { return Decoded{Parse::kIncomplete, {}, 0, false}; }
Decoded Skip(std::size_t used) { return Decoded{Parse::kSkip, {}, used, true}; }
Decoded Key(const KeyEvent& key, std::size_t used, bool sequence) {
  return Decoded{Parse::kKey, key, used, sequence};
}

KeyEvent Make(std::uint8_t ascii, std::uint8_t scan, std::uint8_t shift = 0) {
  KeyEvent k;
  k.ascii = ascii;
  k.scan = scan;
  k.shift = shift;
  return k;
}

// Alt turns a key with a scan code into an extended key (ASCII 0).
KeyEvent WithAlt(KeyEvent k) {
  k.shift = static_cast<std::uint8_t>(k.shift | kShiftBitAlt);
  if (k.scan != 0) k.ascii = 0;
  return k;
}

bool IsLetter(std::uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A printable ASCII character with modifiers (shift byte bits) applied.
KeyEvent CharKey(std::uint32_t c, std::uint8_t mods) {
  const std::uint8_t entry = kUsKeys[c - 0x20];
  KeyEvent k = Make(static_cast<std::uint8_t>(c), entry & 0x7F,
                    static_cast<std::uint8_t>(mods | ((entry & kShifted) ? kShiftBitShift : 0)));
  if ((mods & kShiftBitShift) && c >= 'a' && c <= 'z') k.ascii = static_cast<std::uint8_t>(c - 32);
  if (mods & kShiftBitCtrl) {
    if (IsLetter(c) || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '_') {
      k.ascii = static_cast<std::uint8_t>(c & 0x1F);
    } else {
      k.ascii = 0;
    }
  }
  if (mods & kShiftBitAlt) k.ascii = 0;
  return k;
}

// Enter, Tab, Backspace and Esc with modifiers, as a PC gives them.
KeyEvent NamedKey(std::uint8_t ascii, std::uint8_t scan, std::uint8_t mods) {
  KeyEvent k = Make(ascii, scan, mods);
  if (mods & kShiftBitCtrl) {
    if (ascii == 13)
      k.ascii = 10;
    else if (ascii == 8)
      k.ascii = 0x7F;
    else
      k.ascii = 0;
  }
  if ((mods & kShiftBitShift) && ascii == 9) k.ascii = 0;
  if (mods & kShiftBitAlt) k.ascii = 0;
  return k;
}

// A key of the numeric keypad: its character, or an extended key with Alt
// or Ctrl (Alt + keypad "+" is ASCII 0, scan 4Eh).
KeyEvent KeypadKey(std::uint8_t ascii, std::uint8_t scan, std::uint8_t mods) {
  KeyEvent k = Make(ascii, scan, mods);
  if (mods & (kShiftBitAlt | kShiftBitCtrl)) k.ascii = 0;
  return k;
}

KeyEvent Extended(std::uint8_t scan, std::uint8_t mods) { return Make(0, scan, mods); }

// xterm's modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta) as
// shift byte bits; Meta counts as Alt.
std::uint8_t ModsFromParam(int param) {
  if (param < 2) return 0;
  const int bits = param - 1;
  std::uint8_t mods = 0;
  if (bits & 1) mods |= kShiftBitShift;
  if (bits & (2 | 8)) mods |= kShiftBitAlt;
  if (bits & 4) mods |= kShiftBitCtrl;
  return mods;
}

bool KeypadFinal(std::uint8_t f, bool linux_console, std::uint8_t mods, KeyEvent& k) {
  for (const KeypadRow& row : kKeypadFinals) {
    if (row.final != f || (row.linux_only && !linux_console)) continue;
    k = row.form == Form::kNamed ? NamedKey(row.ascii, row.scan, mods)
                                 : KeypadKey(row.ascii, row.scan, mods);
    return true;
  }
  return false;
}

bool CursorFinal(std::uint8_t f, std::uint8_t mods, KeyEvent& k) {
  const FinalRow* row = Find(kCursorFinals, &FinalRow::final, f);
  if (row == nullptr) return false;
  k = Extended(row->scan, mods);
  return true;
}

bool TildeKey(int n, std::uint8_t mods, KeyEvent& k) {
  const TildeRow* row = Find(kTildeKeys, &TildeRow::n, n);
  if (row == nullptr) return false;
  k = Extended(row->scan, static_cast<std::uint8_t>(mods | row->shift));
  return true;
}

// A key by code point with modifiers: CSI u and xterm's modifyOtherKeys.
bool CodePointKey(std::uint32_t code, std::uint8_t mods, KeyEvent& k) {
  if (const NamedRow* row = Find(kNamedCodes, &NamedRow::code, code)) {
    k = NamedKey(row->ascii, row->scan, mods);
    return true;
  }
  if (code >= 0x20 && code < 0x7F) {
    k = CharKey(code, mods);
    return true;
  }
  if (const CodeRow* row = Find(kCsiUKeys, &CodeRow::code, code)) {
    if (row->keypad_final != 0) return KeypadFinal(row->keypad_final, false, mods, k);
    k = Extended(row->scan, mods);
    return true;
  }
  const int cp437 = CodePointToCp437(code);
  if (code >= 0x80 && cp437 >= 0) {
    k = Make(static_cast<std::uint8_t>(cp437), 0, mods);
    return true;
  }
  return false;  // modifier keys alone, F13 and up, media keys
}

// Numeric parameters of a control sequence: up to 4, each with the first
// two of its ':' sub-parameters; absent values are 0.
struct Params {
  int value[4][2] = {};
  int count = 0;
  bool private_marker = false;
};

Params ParseParams(const std::uint8_t* p, std::size_t n) {
  Params params;
  int index = 0;
  int sub = 0;
  if (n > 0 && p[0] >= '<' && p[0] <= '?') params.private_marker = true;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    if (b >= '0' && b <= '9') {
      if (index < 4 && sub < 2) {
        int& v = params.value[index][sub];
        if (v < 1000000) v = v * 10 + (b - '0');
      }
    } else if (b == ';') {
      ++index;
      sub = 0;
    } else if (b == ':') {
      ++sub;
    }
  }
  params.count = n == 0 ? 0 : (index < 4 ? index + 1 : 4);
  return params;
}

// The key a whole CSI sequence names by its final `f` and parameters;
// `used` counts the sequence's bytes.
Decoded CsiKey(std::uint8_t f, const Params& params, std::size_t used, bool linux_console) {
  const int first = params.value[0][0];
  const std::uint8_t mods = ModsFromParam(params.value[1][0]);
  KeyEvent k;
  switch (f) {
    case '~':
      if (first == 27 && params.count >= 3) {  // xterm modifyOtherKeys
        if (CodePointKey(static_cast<std::uint32_t>(params.value[2][0]),
                         ModsFromParam(params.value[1][0]), k)) {
          return Key(k, used, true);
        }
        return Skip(used);
      }
      if (TildeKey(first, mods, k)) return Key(k, used, true);
      return Skip(used);
    case '$':
    case '^':
    case '@':  // rxvt
      if (TildeKey(first, Find(kRxvtFinals, &ModifierFinalRow::final, f)->shift, k)) {
        return Key(k, used, true);
      }
      return Skip(used);
    case 'u': {
      if (!CodePointKey(static_cast<std::uint32_t>(first), mods, k)) return Skip(used);
      const int event = params.value[1][1];
      if (event == 3) {
        k.release = true;
        k.release_follows = false;
      }
      return Key(k, used, true);
    }
    case 'Z':
      return Key(Extended(kScanTab, kShiftBitShift | mods), used, true);
    case 'a':
    case 'b':
    case 'c':
    case 'd': {  // rxvt: Shift + cursor key
      const std::uint8_t upper = static_cast<std::uint8_t>(f - 32);
      CursorFinal(upper, kShiftBitShift, k);
      return Key(k, used, true);
    }
    default:
      break;
  }
  if (CursorFinal(f, mods, k)) return Key(k, used, true);
  // CSI 1;3 k: a keypad key with modifiers (xterm, libvterm).
  if (first == 1 && params.count >= 2 && KeypadFinal(f, linux_console, mods, k)) {
    return Key(k, used, true);
  }
  return Skip(used);
}

// CSI: ESC [ parameters final. `p` points after the "ESC [".
Decoded DecodeCsi(const std::uint8_t* p, std::size_t n, bool final, bool linux_console) {
  // The Linux console's F1-F5: ESC [ [ A to E.
  if (n >= 1 && p[0] == '[') {
    if (n < 2) return final ? Decoded{} : Incomplete();
    if (p[1] >= 'A' && p[1] <= 'E') {
      return Key(Extended(static_cast<std::uint8_t>(kScanF1 + (p[1] - 'A')), 0), 4, true);
    }
    return Skip(4);
  }
  std::size_t i = 0;
  while (i < n && i < kMaxSequence) {
    const std::uint8_t b = p[i];
    if (b == '$' || (b >= 0x40 && b <= 0x7E)) break;  // rxvt uses '$' as a final
    if (b < 0x20 || b > 0x7E) return Decoded{};       // broken off: caller falls back
    ++i;
  }
  if (i >= kMaxSequence) return Skip(2 + i);
  if (i >= n) return final ? Decoded{} : Incomplete();
  const std::uint8_t f = p[i];
  const std::size_t used = 2 + i + 1;
  const Params params = ParseParams(p, i);
  if (params.private_marker) return Skip(used);
  for (std::size_t j = 0; j < i; ++j) {
    if (p[j] >= 0x20 && p[j] <= 0x2F) return Skip(used);  // intermediates: not a key
  }
  return CsiKey(f, params, used, linux_console);
}

// SS3: ESC O [modifier digits] final. `p` points after the "ESC O".
Decoded DecodeSs3(const std::uint8_t* p, std::size_t n, bool final, bool linux_console) {
  std::size_t i = 0;
  while (i < n && i < kMaxSequence && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
  if (i >= kMaxSequence) return Skip(2 + i);
  if (i >= n) return final ? Decoded{} : Incomplete();
  const std::uint8_t f = p[i];
  if (f < 0x40 || f > 0x7E) return Decoded{};
  const std::size_t used = 2 + i + 1;
  // Modifiers as "ESC O 3 k" (xterm) or "ESC O 1;3 k".
  const Params params = ParseParams(p, i);
  const int mod_param = params.count >= 2 ? params.value[1][0] : params.value[0][0];
  const std::uint8_t mods = ModsFromParam(mod_param);
  KeyEvent k;
  if (KeypadFinal(f, linux_console, mods, k)) return Key(k, used, true);
  if (CursorFinal(f, mods, k)) return Key(k, used, true);
  if (f >= 'a' && f <= 'd') {  // rxvt: Ctrl + cursor key
    CursorFinal(static_cast<std::uint8_t>(f - 32), kShiftBitCtrl, k);
    return Key(k, used, true);
  }
  return Skip(used);
}

// One byte below 20h or 7Fh, as the PC key that sends it.
KeyEvent ControlKey(std::uint8_t b) {
  if (const ControlRow* row = Find(kControlBytes, &ControlRow::byte, b)) {
    return Make(row->ascii, row->scan, row->shift);
  }
  // Ctrl + letter: ASCII 1-26 with the letter's scan code.
  return Make(b, kUsKeys['a' + b - 1 - 0x20], kShiftBitCtrl);
}

// A UTF-8 character as its code page 437 byte; a byte that starts no valid
// sequence stands for itself.
Decoded DecodeUtf8(const std::uint8_t* p, std::size_t n, bool final) {
  const std::uint8_t b = p[0];
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07u;
  }
  if (len == 0) return Key(Make(b, 0), 1, false);
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= n) return final ? Key(Make(b, 0), 1, false) : Incomplete();
    if ((p[i] & 0xC0) != 0x80) return Key(Make(b, 0), 1, false);
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  const int c = CodePointToCp437(cp);
  if (c < 0) return Skip(len);
  return Key(Make(static_cast<std::uint8_t>(c), 0), len, false);
}

// Decodes the first key of p[0..n). With `final` set no more bytes follow,
// so an unfinished sequence is taken as the keys its bytes make alone.
Decoded DecodeFront(const std::uint8_t* p, std::size_t n, bool final, bool linux_console) {
  const std::uint8_t b = p[0];
  if (b == kEsc) {
    if (n == 1) return final ? Key(ControlKey(kEsc), 1, false) : Incomplete();
    if (p[1] == '[' || p[1] == 'O') {
      const Decoded d = p[1] == '[' ? DecodeCsi(p + 2, n - 2, final, linux_console)
                                    : DecodeSs3(p + 2, n - 2, final, linux_console);
      if (d.parse != Parse::kSkip || d.used != 0) return d;
      // Not a sequence after all: Alt + '[' or Alt + 'O'.
      return Key(WithAlt(CharKey(p[1], 0)), 2, true);
    }
    if (p[1] == kEsc) {
      // ESC ESC then a sequence: Alt + that key (tmux, some xterm settings).
      if (n == 2) return final ? Key(ControlKey(kEsc), 1, false) : Incomplete();
      if (p[2] == '[' || p[2] == 'O') {
        const Decoded inner = DecodeFront(p + 1, n - 1, final, linux_console);
        if (inner.parse == Parse::kIncomplete) return inner;
        if (inner.parse == Parse::kKey && inner.used > 2) {
          return Key(WithAlt(inner.key), inner.used + 1, true);
        }
      }
      return Key(ControlKey(kEsc), 1, false);
    }
    // ESC then one key: Alt + that key.
    const Decoded inner = DecodeFront(p + 1, n - 1, final, linux_console);
    if (inner.parse == Parse::kIncomplete) return inner;
    if (inner.parse == Parse::kSkip) return Skip(inner.used + 1);
    return Key(WithAlt(inner.key), inner.used + 1, true);
  }
  if (b < 0x20 || b == 0x7F) return Key(ControlKey(b), 1, false);
  if (b < 0x7F) return Key(CharKey(b, 0), 1, false);
  return DecodeUtf8(p, n, final);
}

std::size_t Drain(KeyDecoder& d, bool final, KeyEvent* out, std::size_t max) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < d.pending_len && count < max) {
    const Decoded r = DecodeFront(d.pending + pos, d.pending_len - pos, final, d.linux_console);
    if (r.parse == Parse::kIncomplete) break;
    pos += r.used;
    if (r.parse == Parse::kKey) out[count++] = r.key;
  }
  if (pos > 0) {
    std::memmove(d.pending, d.pending + pos, d.pending_len - pos);
    d.pending_len -= pos;
  }
  return count;
}

}  // namespace

void ConfigureKeyDecoder(KeyDecoder& d, const char* term_name) {
  d.linux_console = term_name != nullptr && std::strncmp(term_name, "linux", 5) == 0;
}

std::size_t DecodeKeys(KeyDecoder& d, const std::uint8_t* bytes, std::size_t n, KeyEvent* out,
                       std::size_t max) {
  std::size_t count = 0;
  std::size_t taken = 0;
  while (true) {
    while (d.pending_len < sizeof d.pending && taken < n)
      d.pending[d.pending_len++] = bytes[taken++];
    count += Drain(d, false, out + count, max - count);
    if (taken >= n || count >= max) break;
    if (d.pending_len == sizeof d.pending) {  // cannot happen with bounded sequences
      std::memmove(d.pending, d.pending + 1, --d.pending_len);
    }
  }
  return count;
}

std::size_t FlushKeys(KeyDecoder& d, KeyEvent* out, std::size_t max) {
  return Drain(d, true, out, max);
}

bool HasPending(const KeyDecoder& d) { return d.pending_len > 0; }

}  // namespace vorna::host
