// EvaluateShape: the steps of EvaluateNumeric on a text of numbers, signs
// and + - * /, taken on the shape. See number_shape.h.
#include "eval/number_shape.h"

#include "eval/build.h"
#include "eval/eval_state.h"
#include "eval/number_text.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {
namespace {

// The working text of the arithmetic pass ("pending"), kept as a shape: its
// signs and numbers, and the length its text would have, since the text
// path cuts that text at 255 characters.
struct Pending {
  char marks[Text255::kCapacity];
  int length = 0;
  NumberRun numbers[NumberShape::kMaxNumbers];
  std::uint8_t widths[NumberShape::kMaxNumbers];
  int count = 0;
  int text_length = 0;

  bool AddMark(char c) {
    if (text_length + 1 > Text255::kCapacity) return false;
    marks[length++] = c;
    ++text_length;
    return true;
  }
  bool AddNumber(NumberRun run, int width) {
    if (text_length + width > Text255::kCapacity) return false;
    marks[length++] = '#';
    numbers[count] = run;
    widths[count++] = static_cast<std::uint8_t>(width);
    text_length += width;
    return true;
  }
  // The number at the end with the sign that belongs to it: the sign right
  // before it when that sign starts the text or follows another sign (the
  // text path's TakeTrailingNumber). The end is always a number here.
  Real48 TakeTrailingNumber() {
    const int n = --length;
    const NumberRun run = numbers[--count];
    text_length -= widths[count];
    const bool with_sign = n >= 1 && IsSign(marks[n - 1]) && (n == 1 || IsSign(marks[n - 2]));
    if (!with_sign) return SignedValue(run, false);
    --length;
    --text_length;
    return SignedValue(run, marks[n - 1] == '-');
  }
};

// A sign run from marks[p] on, read as the text path's ReadSignRun reads it.
int ReadSignRun(const char* marks, int length, int& p) {
  int sign = 1;
  for (; p < length && IsSign(marks[p]); ++p) {
    if (marks[p] == '-') sign = -sign;
  }
  return sign;
}

// FormatNumber(x) put behind the working text: its "-" and its digits.
bool AddFormatted(Pending& pending, Real48 x) {
  if (x.value < 0 && !pending.AddMark('-')) return false;
  int width = 0;
  const NumberRun run = FormattedRun(x, &width);
  return pending.AddNumber(run, width);
}

}  // namespace

bool ScanNumberShape(std::string_view text, NumberShape* shape) {
  shape->length = 0;
  shape->count = 0;
  const char* const s = text.data();
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n) {
    const char c = s[i];
    if (IsSign(c) || c == '*' || c == '/') {
      shape->AddMark(c);
      ++i;
    } else if (IsDecimalDigit(c) || c == '.') {
      const int start = i;
      i = static_cast<int>(NumberRunEnd(s + i, s + n) - s);
      const NumberRun run = ReadNumberRun(s + start, s + i);
      if (!run.ok) return false;
      shape->AddNumber(run, i - start);
    } else {
      return false;
    }
  }
  return IsWellShaped(*shape);
}

bool IsWellShaped(const NumberShape& shape) {
  char before = '\0';  // the mark before, '\0' at the start
  for (int i = 0; i < shape.length; ++i) {
    const char c = shape.marks[i];
    // A sign may follow anything; a number never follows a number; "*"
    // and "/" stand right behind a number.
    if ((c == '#' && before == '#') || ((c == '*' || c == '/') && before != '#')) return false;
    before = c;
  }
  return before == '#';
}

bool EvaluateShape(const NumberShape& shape, Real48* value) {
  if constexpr (kVidtestBuild) return false;
  Eval().expression_ok = true;
  const char* const marks = shape.marks;
  const int length = shape.length;
  // A lone number, signs before it allowed: read at once.
  int p = 0;
  const int lone_sign = ReadSignRun(marks, length, p);
  if (p == length - 1) {
    const Real48 v = SignedValue(shape.numbers[0], false);
    *value = lone_sign < 0 ? -v : v;
    return true;
  }
  // The arithmetic pass: signs and numbers gather in the working text; "*"
  // and "/" take the number at its end and put their result back as text.
  Pending pending;
  int next = 0;
  for (int i = 0; i < length;) {
    const char c = marks[i];
    if (IsSign(c)) {
      if (!pending.AddMark(c)) return false;
      ++i;
      continue;
    }
    if (c == '#') {
      if (!pending.AddNumber(shape.numbers[next], shape.widths[next])) return false;
      ++next;
      ++i;
      continue;
    }
    ++i;
    const int sign = ReadSignRun(marks, length, i);
    const Real48 right = SignedValue(shape.numbers[next++], false);
    ++i;
    const Real48 left = pending.TakeTrailingNumber();
    const Real48 s{static_cast<double>(sign)};
    const Real48 result = c == '*' ? s * left * right : (s * left) / right;
    if (!AddFormatted(pending, result)) return false;
  }
  // Adding up the signed numbers of the working text.
  int q = 0;
  int k = 0;
  const auto read_signed = [&pending, &q, &k] {
    const int sign = ReadSignRun(pending.marks, pending.length, q);
    if (q >= pending.length || pending.marks[q] != '#') return Real48{};
    ++q;
    const Real48 v = SignedValue(pending.numbers[k++], false);
    return sign < 0 ? -v : v;
  };
  Real48 sum = read_signed();
  while (q < pending.length) {
    const char c = pending.marks[q++];
    if (c == '+') sum = sum + read_signed();
    if (c == '-') sum = sum - read_signed();
  }
  *value = sum;
  return true;
}

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
