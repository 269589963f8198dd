// The run-time error report.
#include "platform/dos/halt.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/console/console.h"

namespace vorna::dos {
namespace {

// FNV-1a over the function name: the same fault site gives the same place in
// every build, and different sites almost always differ.
std::uint32_t SiteHash(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (char c : text) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

}  // namespace

std::string RunErrorText(int code, const char* site) {
  const std::uint32_t h = SiteHash(site);
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %04X:%04X.", code, (h >> 16) & 0x0FFFu,
                h & 0xFFFFu);
  return buf;
}

void RunError(int code, const char* site) {
  console::WriteLine(RunErrorText(code, site));
  Terminate(code);
}

}  // namespace vorna::dos
