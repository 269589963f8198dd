// Case helpers: the canonical upper-case form of statements and names, which
// leaves double-quoted runs alone, and the plain lower-casing of LCASE$.
#pragma once

#include "eval/build.h"
#include "platform/common/text.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

Text255 UpperCaseOutsideQuotes(const Text255& t);
Text255 LowerCaseText(const Text255& t);

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
