// Test helper program: evaluates its argument with the basrun build of the
// evaluator and writes the value as a number text. With --box the error box
// is switched on and nothing else is written, so the screen can be compared.
#include <cstring>

#include "eval/eval.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"

int main(int argc, char** argv) {
  return vorna::dos::RunInMachine([&] {
    vorna::console::Init();
    bool box = false;
    vorna::Text255 expression;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--box") == 0) {
        box = true;
      } else {
        expression = vorna::Text255(argv[i]);
      }
    }
    vorna::eval::Eval().error_box_enabled = box;
    const vorna::eval::Real48 value = vorna::eval::EvaluateNumeric(expression);
    if (!box) vorna::console::WriteLine(vorna::eval::FormatNumber(value).view());
  });
}
