// Interrupt raising: until a resident program hooks a vector, every vector
// leads to the BIOS, which passes keys on and ignores the rest.
#include "platform/pc/interrupts.h"

namespace vorna::pc {

bool KeyboardInterrupt(std::uint8_t /*scan*/, std::uint8_t /*ascii*/, bool /*release*/) {
  return true;
}

void IdleInterrupt() {}

bool SoftwareInterrupt(int /*n*/, std::uint16_t /*ax*/, std::string* /*output*/) { return false; }

}  // namespace vorna::pc
