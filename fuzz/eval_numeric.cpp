// Fuzz target: EvaluateNumeric on any text of up to 255 characters (built
// for both evaluator builds). It must return a value in the Real48 range
// whose number text is well formed, or stop with 200, 205 or 207. An input
// starting with "#" runs with the error box switched on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "eval/eval.h"
#include "fuzz/eval_fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorna;
  fuzzing::SetUpMachineOnce();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  eval::Eval().error_box_enabled = !input.empty() && input.front() == '#';
  if (eval::Eval().error_box_enabled) input.remove_prefix(1);
  const Text255 text(input);
  fuzzing::ExpectOnlyArithmeticStops([&] {
    const eval::Real48 v = eval::EvaluateNumeric(text);
    if (std::isnan(v.value) || !(std::fabs(v.value) < eval::kReal48Limit)) __builtin_trap();
    const Text255 shown = eval::FormatNumber(v);
    const int point = shown.Find('.');
    if (point == 0 || shown.size() - point != 9) __builtin_trap();
    if (eval::StoredNumberForm(v).size() != 17) __builtin_trap();
  });
  eval::Eval().error_box_enabled = false;
  return 0;
}
