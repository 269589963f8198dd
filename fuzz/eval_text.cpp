// Fuzz target: EvaluateText (basrun build) on any text of up to 255
// characters. It returns a text or stops with 200, 205 or 207 from its
// numeric arguments; with the shortcuts (Eval().fast_paths) on and off it
// gives the same text, fault flag, messages and stop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "eval/eval.h"
#include "fuzz/eval_fuzz_machine.h"

namespace {

struct Outcome {
  std::string result;
  bool ok = true;
  int status = -1;  // the run-time error it stopped with, or -1
  std::string messages;
  bool operator==(const Outcome&) const = default;
};

std::string g_messages;

Outcome EvaluateOneWay(const vorna::Text255& text, bool fast) {
  using namespace vorna;
  eval::Eval().fast_paths = fast;
  eval::Eval().expression_ok = false;
  eval::Eval().on_message = [](std::string_view m) { g_messages.append(m).append("\n"); };
  g_messages.clear();
  Outcome out;
  fuzzing::ExpectOnlyArithmeticStops([&] {
    try {
      const Text255 result = eval::EvaluateText(text);
      if (result.size() > 255) __builtin_trap();
      out.result = result.str();
    } catch (const dos::Halt& halt) {
      out.status = halt.status;
      throw;
    }
  });
  out.ok = eval::Eval().expression_ok;
  out.messages = g_messages;
  eval::Eval().on_message = nullptr;
  eval::Eval().fast_paths = true;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorna;
  fuzzing::SetUpMachineOnce();
  const Text255 text(std::string_view(reinterpret_cast<const char*>(data), size));
  // RANDOM steps the generator: both ways start from the same seed.
  const std::uint32_t seed = eval::Eval().random_seed;
  const Outcome fast = EvaluateOneWay(text, true);
  eval::Eval().random_seed = seed;
  const Outcome exact = EvaluateOneWay(text, false);
  if (!(fast == exact)) __builtin_trap();
  return 0;
}
