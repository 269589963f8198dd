// Range and rounding rules of the 48-bit real.
#include "eval/real48.h"

#include <cmath>

#include "eval/build.h"
#include "platform/dos/halt.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

// Named as the run-time error's place has always been named: MakeReal48 and
// the division operator (the place printed is derived from the name).
void StopForUnrepresentable(double x) { dos::RunError(std::isnan(x) ? 207 : 205, "MakeReal48"); }

void StopForDivisionByZero() { dos::RunError(200, "operator/"); }

std::int32_t RoundToInt32(Real48 x) {
  const double r = std::round(x.value);  // halves away from zero
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) dos::RunError(207);
  return static_cast<std::int32_t>(r);
}

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
