// The key decoder's tables: which key a byte, escape-sequence final or
// code point names, one row per key form, as the PC's BIOS gives it (ASCII
// code, set 1 scan code, shift bits). Data only; the parser that reads them
// is keys.cpp, the only includer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/keys.h"
#include "platform/pc/keyboard.h"

namespace vorna::host::key_tables {

// Scan code and shift state of each printable ASCII character on a US
// keyboard (bit 7 of the entry: typed with Shift).
constexpr std::uint8_t kShifted = 0x80;
// clang-format off
constexpr std::uint8_t kUsKeys[95] = {
    0x39,            0x02 | kShifted, 0x28 | kShifted, 0x04 | kShifted,  //  !"#
    0x05 | kShifted, 0x06 | kShifted, 0x08 | kShifted, 0x28,             // $%&'
    0x0A | kShifted, 0x0B | kShifted, 0x09 | kShifted, 0x0D | kShifted,  // ()*+
    0x33,            0x0C,            0x34,            0x35,             // ,-./
    0x0B,            0x02,            0x03,            0x04,             // 0123
    0x05,            0x06,            0x07,            0x08,             // 4567
    0x09,            0x0A,            0x27 | kShifted, 0x27,             // 89:;
    0x33 | kShifted, 0x0D,            0x34 | kShifted, 0x35 | kShifted,  // <=>?
    0x03 | kShifted, 0x1E | kShifted, 0x30 | kShifted, 0x2E | kShifted,  // @ABC
    0x20 | kShifted, 0x12 | kShifted, 0x21 | kShifted, 0x22 | kShifted,  // DEFG
    0x23 | kShifted, 0x17 | kShifted, 0x24 | kShifted, 0x25 | kShifted,  // HIJK
    0x26 | kShifted, 0x32 | kShifted, 0x31 | kShifted, 0x18 | kShifted,  // LMNO
    0x19 | kShifted, 0x10 | kShifted, 0x13 | kShifted, 0x1F | kShifted,  // PQRS
    0x14 | kShifted, 0x16 | kShifted, 0x2F | kShifted, 0x11 | kShifted,  // TUVW
    0x2D | kShifted, 0x15 | kShifted, 0x2C | kShifted, 0x1A,             // XYZ[
    0x2B,            0x1B,            0x07 | kShifted, 0x0C | kShifted,  // \]^_
    0x29,            0x1E,            0x30,            0x2E,             // `abc
    0x20,            0x12,            0x21,            0x22,             // defg
    0x23,            0x17,            0x24,            0x25,             // hijk
    0x26,            0x32,            0x31,            0x18,             // lmno
    0x19,            0x10,            0x13,            0x1F,             // pqrs
    0x14,            0x16,            0x2F,            0x11,             // tuvw
    0x2D,            0x15,            0x2C,            0x1A | kShifted,  // xyz{
    0x2B | kShifted, 0x1B | kShifted, 0x29 | kShifted,                   // |}~
};
// clang-format on

using pc::kScan2;
using pc::kScan6;
using pc::kScanBackslash;
using pc::kScanEquals;
using pc::kScanKeypadStar;
using pc::kScanMinus;
using pc::kScanRightBracket;
using pc::kScanSlash;
constexpr std::uint8_t kScanF(int n) {
  return static_cast<std::uint8_t>(kScanF1 + n - 1);
}  // F1-F10

// How a table row's key takes modifiers.
enum class Form : std::uint8_t {
  kKeypad,    // its character; with Alt or Ctrl an extended key
  kNamed,     // Enter, Tab, Backspace, Esc: as a PC gives them with modifiers
  kExtended,  // ASCII 0 always
};

// The final byte of SS3 and CSI 1;m forms that name keypad keys in
// application keypad mode (ESC O k is keypad "+"). `linux_only` rows are the
// Linux console's keypad - * /, which xterm sends for F4/F3/F2.
struct KeypadRow {
  std::uint8_t final;
  std::uint8_t ascii;
  std::uint8_t scan;
  Form form;
  bool linux_only;
};
// clang-format off
constexpr KeypadRow kKeypadFinals[] = {
    {'p', '0', kScanInsert,      Form::kKeypad, false},
    {'q', '1', kScanEnd,         Form::kKeypad, false},
    {'r', '2', kScanDown,        Form::kKeypad, false},
    {'s', '3', kScanPageDown,    Form::kKeypad, false},
    {'t', '4', kScanLeft,        Form::kKeypad, false},
    {'u', '5', kScanKeypadCentre,Form::kKeypad, false},
    {'v', '6', kScanRight,       Form::kKeypad, false},
    {'w', '7', kScanHome,        Form::kKeypad, false},
    {'x', '8', kScanUp,          Form::kKeypad, false},
    {'y', '9', kScanPageUp,      Form::kKeypad, false},
    {'j', '*', kScanKeypadStar,  Form::kKeypad, false},
    {'k', '+', kScanKeypadPlus,  Form::kKeypad, false},  // keypad "+"
    {'l', '+', kScanKeypadPlus,  Form::kKeypad, false},  // the Linux console's "+"; xterm's separator
    {'m', '-', kScanKeypadMinus, Form::kKeypad, false},
    {'n', '.', kScanDelete,      Form::kKeypad, false},
    {'o', '/', kScanSlash,       Form::kKeypad, false},
    {'M', 13,  kScanEnter,       Form::kNamed,  false},
    {'X', '=', kScanEquals,      Form::kKeypad, false},
    {'S', '-', kScanKeypadMinus, Form::kKeypad, true},
    {'R', '*', kScanKeypadStar,  Form::kKeypad, true},
    {'Q', '/', kScanSlash,       Form::kKeypad, true},
};

// Finals shared by CSI and SS3: cursor keys, Home, End, F1-F4.
struct FinalRow {
  std::uint8_t final;
  std::uint8_t scan;
};
constexpr FinalRow kCursorFinals[] = {
    {'A', kScanUp},
    {'B', kScanDown},
    {'C', kScanRight},
    {'D', kScanLeft},
    {'H', kScanHome},
    {'F', kScanEnd},
    {'E', kScanKeypadCentre},
    {'G', kScanKeypadCentre},
    {'P', kScanF(1)},
    {'Q', kScanF(2)},
    {'R', kScanF(3)},
    {'S', kScanF(4)},
};

// CSI n ~ (and rxvt's $ ^ @ finals): editing keys and function keys.
// F13-F20 are the Linux console's Shift + F3 to F10.
struct TildeRow {
  int n;
  std::uint8_t scan;
  std::uint8_t shift;
};
constexpr TildeRow kTildeKeys[] = {
    {1,  kScanHome,     0},
    {7,  kScanHome,     0},
    {2,  kScanInsert,   0},
    {3,  kScanDelete,   0},
    {4,  kScanEnd,      0},
    {8,  kScanEnd,      0},
    {5,  kScanPageUp,   0},
    {6,  kScanPageDown, 0},
    {11, kScanF(1),     0},
    {12, kScanF(2),     0},
    {13, kScanF(3),     0},
    {14, kScanF(4),     0},
    {15, kScanF(5),     0},
    {17, kScanF(6),     0},
    {18, kScanF(7),     0},
    {19, kScanF(8),     0},
    {20, kScanF(9),     0},
    {21, kScanF(10),    0},
    {23, kScanF11,      0},
    {24, kScanF12,      0},
    {25, kScanF(3),     kShiftBitShift},  // F13
    {26, kScanF(4),     kShiftBitShift},
    {28, kScanF(5),     kShiftBitShift},
    {29, kScanF(6),     kShiftBitShift},
    {31, kScanF(7),     kShiftBitShift},
    {32, kScanF(8),     kShiftBitShift},
    {33, kScanF(9),     kShiftBitShift},
    {34, kScanF(10),    kShiftBitShift},  // F20
};

// The CSI u protocol's code points for keys without a character of their
// own (the keypad, in its private-use range).
enum CsiUCode : std::uint32_t {
  kKp0 = 57399, kKp1, kKp2, kKp3, kKp4, kKp5, kKp6, kKp7, kKp8, kKp9,
  kKpDecimal = 57409, kKpDivide, kKpMultiply, kKpSubtract, kKpAdd, kKpEnter, kKpEqual,
  kKpSeparator,
  kKpLeft = 57417, kKpRight, kKpUp, kKpDown, kKpPageUp, kKpPageDown, kKpHome, kKpEnd,
  kKpInsert, kKpDelete, kKpBegin,
};

// A CSI u keypad key: as the SS3 keypad final it stands for, or (final 0)
// the extended key `scan`.
struct CodeRow {
  std::uint32_t code;
  std::uint8_t keypad_final;
  std::uint8_t scan;
};
constexpr CodeRow kCsiUKeys[] = {
    {kKp0,        'p', 0},
    {kKp1,        'q', 0},
    {kKp2,        'r', 0},
    {kKp3,        's', 0},
    {kKp4,        't', 0},
    {kKp5,        'u', 0},
    {kKp6,        'v', 0},
    {kKp7,        'w', 0},
    {kKp8,        'x', 0},
    {kKp9,        'y', 0},
    {kKpDecimal,  'n', 0},
    {kKpDivide,   'o', 0},
    {kKpMultiply, 'j', 0},
    {kKpSubtract, 'm', 0},
    {kKpAdd,      'k', 0},  // keypad "+"
    {kKpEnter,    'M', 0},
    {kKpEqual,    'X', 0},
    {kKpLeft,     0,   kScanLeft},
    {kKpRight,    0,   kScanRight},
    {kKpUp,       0,   kScanUp},
    {kKpDown,     0,   kScanDown},
    {kKpPageUp,   0,   kScanPageUp},
    {kKpPageDown, 0,   kScanPageDown},
    {kKpHome,     0,   kScanHome},
    {kKpEnd,      0,   kScanEnd},
    {kKpInsert,   0,   kScanInsert},
    {kKpDelete,   0,   kScanDelete},
    {kKpBegin,    0,   kScanKeypadCentre},
};

// Enter, Tab, Esc and Backspace by code point (CSI u, modifyOtherKeys).
struct NamedRow {
  std::uint32_t code;
  std::uint8_t ascii;
  std::uint8_t scan;
};
constexpr NamedRow kNamedCodes[] = {
    {9,   9,  kScanTab},
    {13,  13, kScanEnter},
    {27,  27, kScanEsc},
    {8,   8,  kScanBackspace},
    {127, 8,  kScanBackspace},
};

// Bytes below 20h and 7Fh that are not Ctrl + a letter, as the PC key that
// sends them.
struct ControlRow {
  std::uint8_t byte;
  std::uint8_t ascii;
  std::uint8_t scan;
  std::uint8_t shift;
};
constexpr ControlRow kControlBytes[] = {
    {0x00, 0,    kScan2,            kShiftBitCtrl},  // Ctrl + 2 (Ctrl + Space, Ctrl + @)
    {0x08, 8,    kScanBackspace,    0},
    {0x7F, 8,    kScanBackspace,    0},
    {0x09, 9,    kScanTab,          0},
    {0x0D, 13,   kScanEnter,        0},
    {0x1B, 27,   kScanEsc,          0},
    {0x1C, 0x1C, kScanBackslash,    kShiftBitCtrl},
    {0x1D, 0x1D, kScanRightBracket, kShiftBitCtrl},
    {0x1E, 0x1E, kScan6,            kShiftBitCtrl | kShiftBitShift},
    {0x1F, 0x1F, kScanMinus,        kShiftBitCtrl | kShiftBitShift},
};

// rxvt's finals for modified editing keys: CSI n $ (Shift), ^ (Ctrl), @ (both).
struct ModifierFinalRow {
  std::uint8_t final;
  std::uint8_t shift;
};
constexpr ModifierFinalRow kRxvtFinals[] = {
    {'$', kShiftBitShift},
    {'^', kShiftBitCtrl},
    {'@', kShiftBitCtrl | kShiftBitShift},
};
// clang-format on

// The row of `table` whose `key` member equals `value`, or null.
template <typename Row, std::size_t N, typename Key, typename Value>
constexpr const Row* Find(const Row (&table)[N], Key Row::*key, Value value) {
  for (const Row& row : table) {
    if (row.*key == value) return &row;
  }
  return nullptr;
}

}  // namespace vorna::host::key_tables
