// Numeric expression evaluation by text rewriting, and the built-in
// functions. Each pass finds a construct, computes it and puts the number
// text of its value back, so every intermediate value is rounded to 9
// decimals by FormatNumber.
#pragma once

#include <cstdint>

#include "eval/build.h"
#include "eval/eval_state.h"  // IWYU pragma: export
#include "eval/real48.h"
#include "platform/common/text.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

// Never fails towards the caller; syntax faults clear expression_ok (and go to
// the error box), arithmetic faults stop with run-time error 200, 205 or 207.
Real48 EvaluateNumeric(const Text255& text);

// The steps after the first normalisation, on a normalised text. For a lone
// number EvaluateNumeric reads the value directly; this gives the same.
Real48 EvaluateNormalized(Text255 t);

// Removes blanks, upper-cases and checks that "(" and ")" are equally many;
// on a mismatch reports "Missing brackets" and leaves t as it was.
bool NormalizeExpression(Text255& t);
// Second pass: "^" and "!", scanned from the right.
Text255 ResolvePowers(const Text255& t);
// Third pass: brackets, "*", "/", "&", "|" left to right, then SumTerms.
Real48 EvaluateArithmetic(const Text255& t);
// Adds up a text of signed numbers joined by "+" and "-".
Real48 SumTerms(const Text255& p);

// First pass: built-in functions and PI replaced by their values.
Text255 ResolveFunctions(const Text255& t);
// RANDOM, PEEK (vidtest build), ASC and LEN, each run to exhaustion.
void SubstituteKeywords(Text255& t);

// The power used by "^": through logarithms for a positive base; 0 to a
// positive power is 0, to the power 0 is 1, to a negative power 200; a
// negative base needs a whole exponent, else 207.
Real48 Power(Real48 base, Real48 exponent);
// e^x; a result beyond the range stops with 205, a tiny one gives 0.
Real48 ExpReal48(Real48 x);

// The pseudo-random generator (its seed is Eval().random_seed, 0 at start).
// One step: seed := seed * 134775813 + 1; returns the high 16 bits.
std::uint16_t NextRandomWord();
// A number from 0 to n - 1 (0 when n is 0); steps the generator once.
std::uint16_t RandomBelow(std::uint16_t n);

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
