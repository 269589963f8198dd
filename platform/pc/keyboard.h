// The PC keyboard as programs see it: scan codes (the set 1 make codes port
// 60h gives) of the keys the system names, and the bits of the shift byte at
// 0040:0017.
#pragma once

#include <cstdint>

namespace vorna::pc {

inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScan2 = 0x03;
inline constexpr std::uint8_t kScan6 = 0x07;
inline constexpr std::uint8_t kScanMinus = 0x0C;
inline constexpr std::uint8_t kScanEquals = 0x0D;
inline constexpr std::uint8_t kScanBackspace = 0x0E;
inline constexpr std::uint8_t kScanTab = 0x0F;
inline constexpr std::uint8_t kScanRightBracket = 0x1B;
inline constexpr std::uint8_t kScanEnter = 0x1C;
inline constexpr std::uint8_t kScanA = 0x1E;
inline constexpr std::uint8_t kScanBackslash = 0x2B;
inline constexpr std::uint8_t kScanSlash = 0x35;  // also keypad "/"
inline constexpr std::uint8_t kScanKeypadStar = 0x37;
inline constexpr std::uint8_t kScanF1 = 0x3B;  // F1-F10: 3Bh-44h
inline constexpr std::uint8_t kScanF11 = 0x85;
inline constexpr std::uint8_t kScanF12 = 0x86;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPageUp = 0x49;
inline constexpr std::uint8_t kScanKeypadMinus = 0x4A;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanKeypadCentre = 0x4C;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanKeypadPlus = 0x4E;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPageDown = 0x51;
inline constexpr std::uint8_t kScanInsert = 0x52;
inline constexpr std::uint8_t kScanDelete = 0x53;

// Bit 7 of what port 60h gives: the key was released.
inline constexpr std::uint8_t kScanReleased = 0x80;

// Shift byte bits.
inline constexpr std::uint8_t kShiftRight = 0x01;
inline constexpr std::uint8_t kShiftLeft = 0x02;
inline constexpr std::uint8_t kShiftCtrl = 0x04;
inline constexpr std::uint8_t kShiftAlt = 0x08;

}  // namespace vorna::pc
