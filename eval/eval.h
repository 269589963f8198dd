// The Expression evaluator: numeric and string expressions, number texts,
// the case helpers and the error report, for the statement runtime (basrun
// build) and the video test bench (vidtest build, VORNA_EVAL_VIDTEST=1).
#pragma once

#include "eval/build.h"        // IWYU pragma: export
#include "eval/case.h"         // IWYU pragma: export
#include "eval/error_box.h"    // IWYU pragma: export
#include "eval/eval_state.h"   // IWYU pragma: export
#include "eval/number_text.h"  // IWYU pragma: export
#include "eval/numeric.h"      // IWYU pragma: export
#include "eval/real48.h"       // IWYU pragma: export
#include "eval/text_expr.h"    // IWYU pragma: export
