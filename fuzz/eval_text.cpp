// Fuzz target: EvaluateText (basrun build) on any text of up to 255
// characters. It returns a text or stops with 200, 205 or 207 from its
// numeric arguments.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "eval/eval.h"
#include "fuzz/eval_fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorna;
  fuzzing::SetUpMachineOnce();
  const Text255 text(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzzing::ExpectOnlyArithmeticStops([&] {
    const Text255 result = eval::EvaluateText(text);
    if (result.size() > 255) __builtin_trap();
  });
  return 0;
}
