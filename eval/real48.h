// Real48: the number type of the BASIC dialect and of the evaluator.
//
// The value is held in a double, but every result is brought back to what a
// 48-bit real can hold: a 40-bit significand (11 to 12 significant decimal
// digits), magnitudes below 2^-128 (about 2.9E-39) flush to 0, and results of
// 2^127 (about 1.7E38) or more stop the program with run-time error 205.
#pragma once

#include <cmath>
#include <cstdint>

#include "eval/build.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

struct Real48 {
  double value = 0.0;
};

// Largest magnitude plus one ulp, and the smallest normal magnitude.
inline constexpr double kReal48Limit = 0x1p127;
inline constexpr double kReal48Smallest = 0x1p-128;

// Rounds a double to the nearest 40-bit significand (Veltkamp split).
inline double RoundTo40Bits(double x) {
  const double c = x * 8193.0;  // 2^13 + 1: keeps 53 - 13 = 40 bits
  return c - (c - x);
}

// The same without a stop: false when x lies beyond the range (or is NaN).
// Inline, with the operators below: every step of every expression ends
// here.
inline bool TryMakeReal48(double x, Real48* out) {
  if (std::isnan(x)) return false;
  const double r = RoundTo40Bits(x);
  const double a = std::fabs(r);
  if (!(a < kReal48Limit)) return false;
  *out = Real48{a < kReal48Smallest ? 0.0 : r};
  return true;
}

// Stops the program for a value no Real48 holds: 207 for NaN, else 205.
[[noreturn]] void StopForUnrepresentable(double x);
// Stops the program with 200, a division by zero.
[[noreturn]] void StopForDivisionByZero();

// Brings x into the Real48 range: 205 beyond it, 0 below it, 207 for NaN.
inline Real48 MakeReal48(double x) {
  Real48 r;
  if (!TryMakeReal48(x, &r)) StopForUnrepresentable(x);
  return r;
}

inline Real48 operator+(Real48 a, Real48 b) { return MakeReal48(a.value + b.value); }
inline Real48 operator-(Real48 a, Real48 b) { return MakeReal48(a.value - b.value); }
inline Real48 operator*(Real48 a, Real48 b) { return MakeReal48(a.value * b.value); }
// Division by 0: run-time error 200.
inline Real48 operator/(Real48 a, Real48 b) {
  if (b.value == 0.0) StopForDivisionByZero();
  return MakeReal48(a.value / b.value);
}
inline Real48 operator-(Real48 a) { return Real48{-a.value}; }
inline bool operator==(Real48 a, Real48 b) { return a.value == b.value; }
inline bool operator<(Real48 a, Real48 b) { return a.value < b.value; }
inline bool operator<=(Real48 a, Real48 b) { return a.value <= b.value; }
inline bool operator>(Real48 a, Real48 b) { return a.value > b.value; }
inline bool operator>=(Real48 a, Real48 b) { return a.value >= b.value; }

// Rounds half away from zero to a 32-bit signed integer; out of range: 207.
std::int32_t RoundToInt32(Real48 x);
// The low 16 bits of the rounded value, for counts, positions and offsets.
inline std::uint16_t Low16(Real48 x) { return static_cast<std::uint16_t>(RoundToInt32(x)); }

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
