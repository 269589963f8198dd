// The shortcut beside the text rewriting for the commonest expressions:
// numbers, signs and the operators + - * / with nothing else (no brackets,
// powers, functions, comparisons or names left). Such a text is kept as
// its shape, the text with each number replaced by "#", and the numbers'
// values beside it; EvaluateShape then takes the very steps EvaluateNumeric
// takes on the text (the same operands in the same order, the same
// rounding through the nine-decimal text, the same run-time errors) without
// writing a single digit. Whoever builds a shape must prove that the text
// it stands for is exactly what EvaluateNumeric would have read; anything
// it cannot prove takes the text path.
#pragma once

#include <string_view>

#include "eval/build.h"
#include "eval/number_text.h"
#include "eval/real48.h"
#include "platform/common/text.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

struct NumberShape {
  // A number needs an operator beside it, so a text of 255 holds at most 128.
  static constexpr int kMaxNumbers = (Text255::kCapacity + 1) / 2;
  // "+" "-" signs and operators, "*" "/", and "#" for each number.
  char marks[Text255::kCapacity];
  int length = 0;
  // Each number: its digits' value, and how many characters they take.
  NumberRun numbers[kMaxNumbers];
  std::uint8_t widths[kMaxNumbers];
  int count = 0;

  void AddMark(char c) { marks[length++] = c; }
  void AddNumber(NumberRun run, int width) {
    marks[length++] = '#';
    numbers[count] = run;
    widths[count++] = static_cast<std::uint8_t>(width);
  }
};

// The shape of a normalised text (no blanks, upper case): false when the
// text holds anything but well-formed numbers starting with a digit or ".",
// "+" "-" "*" "/" between them and sign runs before them.
bool ScanNumberShape(std::string_view text, NumberShape* shape);

// Whether the shape has the form the evaluation takes: sign runs and
// numbers, an operator between numbers, "*" and "/" followed by a number.
bool IsWellShaped(const NumberShape& shape);

// The value EvaluateNumeric gives for the text the shape stands for; false
// (nothing done, nothing changed) where the text path would have cut its
// working text at 255 characters, which the shape cannot follow.
// Only for the basrun build: the vidtest build always takes the text path.
bool EvaluateShape(const NumberShape& shape, Real48* value);

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
