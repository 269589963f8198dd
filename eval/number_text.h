// Number texts and the small scanning helpers the rewriting evaluator rests
// on. FormatNumber and TextToNumber fix the precision of all arithmetic:
// every intermediate value passes through them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "eval/build.h"
#include "eval/real48.h"
#include "platform/common/text.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

// The characters of a number text: ".", "0"-"9", "E" (and "e" in the
// vidtest build). A sign right after an "E" belongs to the number too.
constexpr bool IsNumberChar(char c) {
  return c == '.' || (c >= '0' && c <= '9') || c == 'E' || (kVidtestBuild && c == 'e');
}
constexpr bool IsExponentLetter(char c) { return c == 'E' || (kVidtestBuild && c == 'e'); }

constexpr bool IsSign(char c) { return c == '+' || c == '-'; }
// Operators after which a "+" or "-" is a sign rather than an operator.
constexpr bool IsOperatorBeforeSign(char c) {
  return c == '&' || c == '*' || c == '+' || c == '-' || c == '/' || c == '|';
}
constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the number text that starts at `first` (not past `end`):
// the longest run of number characters, with exponent signs.
inline const char* NumberRunEnd(const char* first, const char* end) {
  const char* q = first;
  while (q < end && (IsNumberChar(*q) || (IsSign(*q) && q > first && IsExponentLetter(q[-1])))) {
    ++q;
  }
  return q;
}

// 10^0 .. 10^19.
inline constexpr auto kDecimalPowers = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// Fixed-point text with exactly 9 decimals, rounded first to 11 significant
// digits and then at the ninth decimal (half up both times).
Text255 FormatNumber(Real48 x);
// A number text to its value; anything that is not a number gives 0.
Real48 TextToNumber(const Text255& t);

// The digits of an unsigned number text as TextToNumber reads them: the
// value before it is brought into the Real48 range, and whether the whole
// of [p, end) is a number. A sign in front is applied by SignedValue, so
// the reading needs no text of its own.
// Plain (no initialisers), so that arrays of them cost nothing to make.
struct NumberRun {
  double magnitude;
  bool ok;
};
NumberRun ReadNumberRun(const char* p, const char* end);
// The digits of FormatNumber(x) without its "-", as ReadNumberRun reads
// them, and in `width` how many characters they take.
NumberRun FormattedRun(Real48 x, int* width);
// What TextToNumber gives for the run with a "-" (negative) or no sign in front.
inline Real48 SignedValue(NumberRun run, bool negative) {
  Real48 out;
  if (!run.ok || !TryMakeReal48(negative ? -run.magnitude : run.magnitude, &out)) return Real48{};
  return out;
}
// The 17-character stored form: sign or blank, d.dddddddddd, "E", sign, two
// exponent digits; 11 significant digits.
Text255 StoredNumberForm(Real48 x);
// The same, and in `digits` what the 16 characters behind its sign or
// blank read as (ReadNumberRun), for a caller that keeps both.
Text255 StoredNumberForm(Real48 x, NumberRun* digits);
// A whole number without decimals ("-5", "65").
Text255 IntegerText(long long n);

// The first 12 significant decimal digits of a > 0, cut (not rounded), and
// the decimal exponent of the first: a = d0.d1d2... * 10^exp10.
void SignificantDigits(double a, char (&digits)[12], int* exp10);
// The same 12 digits as one integer (10^11 <= twelve < 10^12), at once for
// most magnitudes from about 1E-10 to 1E12; false for the others.
bool TwelveDigits(double a, std::uint64_t* twelve, int* exp10);
// Those digits rounded half up to eleven (10^10 <= eleven < 10^11; a carry
// out of the top raises exp10): the precision every number text keeps.
bool ElevenDigits(double a, std::uint64_t* eleven, int* exp10);

int ReadSignRun(const Text255& t, int& p);
Real48 ReadSignedNumber(const Text255& t, int& p);
Real48 TakeTrailingNumber(Text255& t, int n);
Text255 ExtractBracketed(const Text255& t, int& p);
// n! of the integer part n of x taken modulo 65536: negative x 200, an
// integer part beyond the 32-bit range 207, a result beyond the range 205.
Real48 Factorial(Real48 x);

// End of the number text that starts at p (one past its last character):
// the longest run of number characters, with exponent signs.
int NumberEnd(const Text255& t, int p);

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
