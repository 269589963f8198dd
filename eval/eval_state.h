// The evaluator's state: the fault flag of the last expression, the error
// box's switch and line, and the pseudo-random generator's seed. One
// EvalState reached through Eval() (a default instance unless a ScopedEval
// installed another).
#pragma once

#include <cstdint>
#include <string_view>

#include "eval/build.h"
#include "platform/common/scoped_current.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

struct EvalState {
  // Cleared when an expression is faulty; set again by the next evaluation.
  bool expression_ok = true;
  // The error box acts only while this is on (it starts off).
  bool error_box_enabled = false;
  // The line the box names.
  std::int32_t error_line = 0;
  // The generator's 32-bit seed, 0 at program start.
  std::uint32_t random_seed = 0;
  // Shortcuts that reach the same result as the text rewriting without
  // building every rewritten text (a stored number read as its value, an
  // expression of names, numbers and operators worked out directly). Off,
  // every expression goes the long way: the differential tests run both.
  bool fast_paths = true;
  // Called with every message the evaluator gives about a faulty expression
  // (shown in its box or on the screen, or not at all), for vorna run --warn.
  void (*on_message)(std::string_view message) = nullptr;
};

namespace detail {
extern EvalState* g_eval;
}

// The evaluator's state in use; read on every evaluation, so it is one load.
inline EvalState& Eval() { return *detail::g_eval; }

// Runs the evaluator on `replacement` until the scope ends, then puts the
// previous state back.
using ScopedEval = ScopedCurrent<EvalState, detail::g_eval>;

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
