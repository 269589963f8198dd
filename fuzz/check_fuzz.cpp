// vorna check over any statement file: the checker must end, and must never
// read outside a line, whatever the words, quotes and brackets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/vorna/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const vorna::tools::Finding& f : vorna::tools::CheckStatements(text)) {
    if (f.line < 1 || f.column < 1) __builtin_trap();
  }
  return 0;
}
