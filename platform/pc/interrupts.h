// Raising interrupts whose vectors may lead into a resident program.
//
// On the PC a resident program hooks a vector and the CPU jumps into its
// code. Here a resident program is a background process; when a vector
// leads into the code segment of a resident recorded in the host area, the
// interrupt is delivered to that process and, where the caller needs the
// answer, waited for (bounded in time). A vector still leading to the BIOS
// is served here directly.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/machine.h"

namespace vorna::pc {

inline constexpr int kVectorKeyboard = 0x09;
inline constexpr int kVectorTimerTick = 0x1C;
inline constexpr int kVectorIdle = 0x28;

// A key event through the keyboard interrupt (09h): the scan code as port
// 60h would give it (bit 7 set for a release) and the ASCII code. Returns true
// when the key passes on to the BIOS key buffer, false when a hook consumed it.
bool KeyboardInterrupt(std::uint8_t scan, std::uint8_t ascii, bool release);

// The idle interrupt (28h), raised while a program waits for console input.
void IdleInterrupt();

// A software interrupt on vector `n` with AX = ax, delivered to the resident
// that owns the vector. Text the handler writes on the screen is also
// returned in *output. Returns false when no live resident owns the vector
// (a dead one is taken back, as a reboot would).
bool SoftwareInterrupt(int n, std::uint16_t ax, std::string* output);

}  // namespace vorna::pc
