// Shared set-up of the evaluator's fuzz targets: one machine image in a
// temporary directory and a headless console, made once per process; and
// the check that a run-time stop is one of the evaluator's three.
#pragma once

#include <unistd.h>

#include "fuzz/scratch_machine.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"

namespace vorna::fuzzing {

inline void SetUpMachineOnce() {
  static const bool done = [] {
    if (chdir(MakeScratchMachine("eval").c_str()) != 0) __builtin_trap();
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
