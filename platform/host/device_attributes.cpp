// Choosing the graphics output: the VORNA_GRAPHICS setting and the
// terminal's device-attributes reply (whether it offers sixel).
#include <cstring>

#include "platform/host/terminal.h"

namespace vorna::host {

GraphicsOutput GraphicsOutputFromEnv(const char* value) {
  if (value == nullptr) return GraphicsOutput::kAsk;
  if (std::strcmp(value, "sixel") == 0) return GraphicsOutput::kSixel;
  if (std::strcmp(value, "blocks") == 0) return GraphicsOutput::kHalfBlocks;
  return GraphicsOutput::kAsk;
}

DeviceAttributes FindDeviceAttributes(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t begin = 0; begin + 3 < n; ++begin) {
    if (bytes[begin] != 0x1b || bytes[begin + 1] != '[' || bytes[begin + 2] != '?') continue;
    // Parameters: the device class, then its attributes.
    DeviceAttributes reply;
    int index = 0;
    int value = 0;
    bool digits = false;
    for (std::size_t i = begin + 3; i < n; ++i) {
      const std::uint8_t b = bytes[i];
      if (b >= '0' && b <= '9') {
        value = value < 10000 ? value * 10 + (b - '0') : value;
        digits = true;
        continue;
      }
      if (b != ';' && b != 'c') break;
      if (index > 0 && digits && value == 4) reply.sixel = true;
      ++index;
      value = 0;
      digits = false;
      if (b == 'c') {
        reply.found = true;
        reply.begin = begin;
        reply.end = i + 1;
        return reply;
      }
    }
  }
  return {};
}

}  // namespace vorna::host
