// Weak defaults for the host services, so that the platform links and runs
// without a terminal while the host layer's own definitions are absent
// (they override these). Keys are taken byte for byte; nothing is painted.
#include "platform/host/keys.h"
#include "platform/host/speaker.h"
#include "platform/host/terminal.h"

namespace vorna::host {

__attribute__((weak)) bool StartPresenting(int) { return false; }
__attribute__((weak)) bool Presenting() { return false; }
__attribute__((weak)) void Present(const Frame&, bool) {}
__attribute__((weak)) void StopPresenting() {}
__attribute__((weak)) bool EnterRawMode(int) { return false; }
__attribute__((weak)) void LeaveRawMode() {}
__attribute__((weak)) void StartTone(int) {}
__attribute__((weak)) void StopTone() {}

__attribute__((weak)) std::size_t DecodeKeys(KeyDecoder&, const std::uint8_t* bytes, std::size_t n,
                                             KeyEvent* out, std::size_t max) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < n && count < max; ++i) {
    KeyEvent k;
    k.ascii = bytes[i] == 0x7F ? 8 : bytes[i];
    out[count++] = k;
  }
  return count;
}
__attribute__((weak)) std::size_t FlushKeys(KeyDecoder&, KeyEvent*, std::size_t) { return 0; }
__attribute__((weak)) bool HasPending(const KeyDecoder&) { return false; }

}  // namespace vorna::host
