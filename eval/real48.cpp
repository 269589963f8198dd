// Range and rounding rules of the 48-bit real.
#include "eval/real48.h"

#include <cmath>

#include "eval/build.h"
#include "platform/dos/halt.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

bool TryMakeReal48(double x, Real48* out) {
  if (std::isnan(x)) return false;
  const double r = RoundTo40Bits(x);
  const double a = std::fabs(r);
  if (!(a < kReal48Limit)) return false;
  *out = Real48{a < kReal48Smallest ? 0.0 : r};
  return true;
}

Real48 MakeReal48(double x) {
  Real48 r;
  if (std::isnan(x)) dos::RunError(207);
  if (!TryMakeReal48(x, &r)) dos::RunError(205);
  return r;
}

Real48 operator+(Real48 a, Real48 b) { return MakeReal48(a.value + b.value); }
Real48 operator-(Real48 a, Real48 b) { return MakeReal48(a.value - b.value); }
Real48 operator*(Real48 a, Real48 b) { return MakeReal48(a.value * b.value); }
Real48 operator/(Real48 a, Real48 b) {
  if (b.value == 0.0) dos::RunError(200);
  return MakeReal48(a.value / b.value);
}

std::int32_t RoundToInt32(Real48 x) {
  const double r = std::round(x.value);  // halves away from zero
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) dos::RunError(207);
  return static_cast<std::int32_t>(r);
}

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
