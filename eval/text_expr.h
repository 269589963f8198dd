// String expressions (basrun build only): a quoted literal or one call of
// MID$, LEFT$, RIGHT$, CHR$, CONCAT$, UCASE$ or LCASE$ on quoted literals.
#pragma once

#include "eval/build.h"
#include "platform/common/text.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

#if !(defined(VORNA_EVAL_VIDTEST) && VORNA_EVAL_VIDTEST)
// Never fails towards the caller; argument faults write a message line.
Text255 EvaluateText(const Text255& text);
// Applies the first function named in t; leaves result untouched when none.
void ApplyTextFunction(const Text255& t, Text255& result);
#endif

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
