// Shared set-up of the evaluator's fuzz targets: one machine image in a
// temporary directory and a headless console, made once per process; and
// the check that a run-time stop is one of the evaluator's three.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

namespace vorna::fuzzing {

inline void SetUpMachineOnce() {
  static const bool done = [] {
    char tmpl[] = "/tmp/vorna-fuzz-eval-XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) __builtin_trap();
    const std::string image = std::string(tmpl) + "/machine.img";
    setenv("VORNA_MACHINE", image.c_str(), 1);
    std::string error;
    if (!pc::Attach(image, &error)) __builtin_trap();
    pc::PowerOn();
    console::InitHeadless();
    return true;
  }();
  (void)done;
}

// Runs fn; a stop other than 200, 205 or 207 is a finding.
template <typename Fn>
void ExpectOnlyArithmeticStops(Fn fn) {
  try {
    fn();
  } catch (const dos::Halt& halt) {
    if (halt.status != 200 && halt.status != 205 && halt.status != 207) __builtin_trap();
  }
}

}  // namespace vorna::fuzzing
