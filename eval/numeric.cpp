// EvaluateNumeric and its passes: normalisation, keyword substitution,
// comparison split, then functions, powers and the arithmetic scan.
#include "eval/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "eval/build.h"
#include "eval/error_box.h"
#include "eval/number_shape.h"
#include "eval/number_text.h"
#include "platform/common/byte_blocks.h"
#include "platform/dos/halt.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {
namespace {

void ReplaceEvery(Text255& t, std::string_view word, std::string_view with) {
  for (int at = t.Find(word); at != 0; at = t.Find(word)) {
    t.Delete(at, static_cast<int>(word.size()));
    t.Insert(with, at);
  }
}

enum class Relation { kDiffers, kAtMost, kAtLeast, kEqual, kLess, kGreater };

struct Comparison {
  std::string_view op;
  Relation relation = Relation::kEqual;
};

// Tried in this order; "<>" only in the vidtest build.
constexpr Comparison kComparisons[] = {
    {"<>", Relation::kDiffers}, {"<=", Relation::kAtMost}, {">=", Relation::kAtLeast},
    {"=", Relation::kEqual},    {"<", Relation::kLess},    {">", Relation::kGreater},
};

bool Holds(Relation r, Real48 a, Real48 b) {
  switch (r) {
    case Relation::kDiffers:
      return !(a == b);
    case Relation::kAtMost:
      return a <= b;
    case Relation::kAtLeast:
      return a >= b;
    case Relation::kEqual:
      return a == b;
    case Relation::kLess:
      return a < b;
    case Relation::kGreater:
      return a > b;
  }
  return false;
}

// Position of the ")" matching the "(" at p, or 0.
int MatchForward(const Text255& t, int p) {
  int depth = 0;
  for (int r = p; r <= t.size(); ++r) {
    if (t.At(r) == '(') ++depth;
    if (t.At(r) == ')' && --depth == 0) return r;
  }
  return 0;
}

struct Operand {
  Real48 value;
  int start = 1;  // where the operand stood; its text has been removed
};

// The operand ending at position end: a bracket group (back to its matching
// "(", or the start of the text when there is none) or a number with the
// sign that belongs to it.
Operand TakeOperandBefore(Text255& t, int end) {
  Operand op;
  if (t.At(end) == ')') {
    int depth = 0;
    int open = end;
    for (; open >= 1; --open) {
      if (t.At(open) == ')') ++depth;
      if (t.At(open) == '(') --depth;
      if (depth == 0) break;
    }
    if (open < 1) open = 0;
    op.value = EvaluateArithmetic(ResolvePowers(t.Copy(open + 1, end - open - 1)));
    op.start = open < 1 ? 1 : open;
    t.Delete(op.start, end - op.start + 1);
    return op;
  }
  int s = end;
  while (s >= 1 && (IsNumberChar(t.At(s)) || (IsSign(t.At(s)) && IsExponentLetter(t.At(s - 1))))) {
    --s;
  }
  if (IsSign(t.At(s)) && (s == 1 || IsOperatorBeforeSign(t.At(s - 1)))) --s;
  op.value = TextToNumber(t.Copy(s + 1, end - s));
  op.start = s + 1;
  t.Delete(s + 1, end - s);
  return op;
}

// Removes the run of "!" ending at end and returns how many there were.
int TakeBangRun(Text255& t, int end) {
  int start = end;
  while (t.At(start) == '!') --start;
  t.Delete(start + 1, end - start);
  return end - start;
}

bool IsWhole(Real48 x) { return std::trunc(x.value) == x.value; }

}  // namespace

Real48 Power(Real48 base, Real48 exponent) {
  if (base.value > 0) return ExpReal48(MakeReal48(std::log(base.value)) * exponent);
  // 0 and negative bases have no logarithm: 0 to any power follows the
  // limit (a negative power divides by zero), a negative base needs a whole
  // exponent and then gives the exact signed power.
  if (base.value == 0) {
    if (exponent.value < 0) dos::RunError(200);
    return Real48{exponent.value == 0 ? 1.0 : 0.0};
  }
  if (!IsWhole(exponent)) dos::RunError(207);
  return MakeReal48(std::pow(base.value, exponent.value));
}

bool NormalizeExpression(Text255& t) {
  Eval().expression_ok = true;
  // Spaces out, "a"-"z" upper-cased, brackets counted: eight characters at
  // a time, a block without spaces and lower-case letters copied whole.
  // Blocks of eight are stored whole, up to seven characters past the kept
  // ones (they are overwritten next): room for them behind the capacity.
  char out[Text255::kCapacity + 8];
  int open = 0;
  int close = 0;
  int n = 0;
  int k = 0;
  for (; k + 8 <= t.size(); k += 8) {
    std::uint64_t x = blocks::Load(t.chars + k);
    open += blocks::CountMarked(blocks::BytesEqual(x, '('));
    close += blocks::CountMarked(blocks::BytesEqual(x, ')'));
    const std::uint64_t lower = blocks::LowerCaseLetters(x);
    const std::uint64_t spaces = blocks::BytesEqual(x, ' ');
    x ^= lower >> 2;  // the case bit of each lower-case letter
    // The characters up to each space are stored as a block (what lies
    // beyond them is overwritten next), then the rest behind the last one.
    int left = 8;
    std::uint64_t rest_spaces = spaces;
    while (rest_spaces != 0) {
      const int j = blocks::FirstMarked(rest_spaces);
      std::memcpy(out + n, &x, 8);
      n += j;
      left -= j + 1;
      if (left == 0) break;
      x >>= 8 * (j + 1);
      rest_spaces >>= 8 * (j + 1);
    }
    if (left > 0) {
      std::memcpy(out + n, &x, 8);
      n += left;
    }
  }
  for (; k < t.size(); ++k) {
    char c = t.chars[k];
    if (c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    open += c == '(';
    close += c == ')';
    out[n++] = c;
  }
  if (open != close) {
    ShowErrorBox(Text255("Missing brackets"));
    return false;
  }
  t.Assign(n == 0 ? std::string_view("0") : std::string_view(out, static_cast<std::size_t>(n)));
  return true;
}

Real48 EvaluateNumeric(const Text255& text) {
  if (Eval().fast_paths && !text.empty()) {
    // Digits and points only (a count, a position): the lone number the
    // steps below would read, read at once.
    const char* const p = text.chars;
    const char* const end = p + text.size();
    const char* q = p;
    while (q < end && ((*q >= '0' && *q <= '9') || *q == '.')) ++q;
    if (q == end) {
      Eval().expression_ok = true;
      return SignedValue(ReadNumberRun(p, end), false);
    }
  }
  Text255 t = text;
  if (!NormalizeExpression(t)) return Real48{};
  // A lone number, signs before it allowed (most arguments once the
  // variables are put in), passes every later step unchanged and is read at
  // last by SumTerms: read it at once.
  int p = 1;
  const int sign = ReadSignRun(t, p);
  const char first = t.At(p);
  if (((first >= '0' && first <= '9') || first == '.') && NumberEnd(t, p) == t.size() + 1) {
    const Real48 value = TextToNumber(t.From(p));
    return sign < 0 ? -value : value;
  }
  if (Eval().fast_paths) {
    NumberShape shape;
    Real48 value;
    if (ScanNumberShape(t.view(), &shape) && EvaluateShape(shape, &value)) return value;
  }
  return EvaluateNormalized(t);
}

Real48 EvaluateNormalized(Text255 t) {
  // ERROR, the keywords, AND and OR all need letters other than "E"; a text
  // without such letters (numbers and operators) leaves those steps and the
  // second bracket check with nothing to do.
  const bool words = std::any_of(t.chars, t.chars + t.size(),
                                 [](char c) { return c >= 'A' && c <= 'Z' && c != 'E'; });
  if (words) {
    if (t.Contains("ERROR")) return Real48{};
    SubstituteKeywords(t);
    ReplaceEvery(t, "AND", "&");
    ReplaceEvery(t, "OR", "|");
  }
  for (const Comparison& c : kComparisons) {
    if (!kVidtestBuild && c.relation == Relation::kDiffers) continue;
    const int at = t.Find(c.op);
    if (at == 0) continue;
    const Real48 right = EvaluateNumeric(t.From(at + static_cast<int>(c.op.size())));
    const Real48 left = EvaluateNumeric(t.Copy(1, at - 1));
    return Real48{Holds(c.relation, left, right) ? 1.0 : 0.0};
  }
  if (words && !NormalizeExpression(t)) return Real48{};
  return EvaluateArithmetic(ResolvePowers(ResolveFunctions(t)));
}

Text255 ResolvePowers(const Text255& input) {
  Text255 t = input;
  int p = t.size();
  while (p >= 1) {
    const char c = t.At(p);
    if (c != '^' && c != '!') {
      --p;
      continue;
    }
    Real48 exponent{};
    bool has_exponent = false;
    int operand_end = p;
    if (c == '^') {
      has_exponent = true;
      int q = p + 1;
      const int sign = ReadSignRun(t, q);
      int end = q;
      if (t.At(q) == '(') {
        const int close = MatchForward(t, q);
        const int stop = close != 0 ? close : t.size() + 1;
        exponent = EvaluateArithmetic(ResolvePowers(t.Copy(q + 1, stop - q - 1)));
        end = close != 0 ? close + 1 : t.size() + 1;
      } else if (IsNumberChar(t.At(q))) {
        end = NumberEnd(t, q);
        exponent = TextToNumber(t.Copy(q, end - q));
      }
      if (sign < 0) exponent = -exponent;
      t.Delete(p, end - p);
      operand_end = p - 1;
    }
    const int bangs = t.At(operand_end) == '!' ? TakeBangRun(t, operand_end) : 0;
    operand_end -= bangs;
    const Operand operand = TakeOperandBefore(t, operand_end);
    Real48 value = operand.value;
    for (int i = 0; i < bangs; ++i) value = Factorial(value);
    if (has_exponent) value = Power(value, exponent);
    t.Insert(FormatNumber(value).view(), operand.start);
    p = operand.start - 1;
  }
  return t;
}

Real48 EvaluateArithmetic(const Text255& t) {
  Text255 pending;
  int p = 1;
  while (p <= t.size()) {
    const char c = t.At(p);
    if (c == '+' || c == '-') {
      pending.Append(c);
      ++p;
    } else if ((c >= '0' && c <= '9') || c == '.') {
      const int end = NumberEnd(t, p);
      pending.Append(t.Copy(p, end - p));
      p = end;
    } else if (c == '(') {
      pending.Append(FormatNumber(EvaluateArithmetic(ExtractBracketed(t, p))));
    } else if (c == '*' || c == '/' || c == '&' || c == '|') {
      ++p;
      const int sign = ReadSignRun(t, p);
      Real48 right{};
      bool bracket = false;
      if (t.At(p) == '(') {
        right = EvaluateArithmetic(ExtractBracketed(t, p));
        bracket = true;
      } else if (IsNumberChar(t.At(p))) {
        right = ReadSignedNumber(t, p);
      } else {
        ReportSyntaxError(t, p);
        break;
      }
      // The vidtest build skips a division by a literal 0; the left operand stays.
      if (kVidtestBuild && c == '/' && !bracket && right.value == 0) continue;
      const Real48 left = TakeTrailingNumber(pending, pending.size());
      const Real48 s{static_cast<double>(sign)};
      Real48 result{};
      switch (c) {
        case '*':
          result = s * left * right;
          break;
        case '/':
          result = bracket ? left / (s * right) : (s * left) / right;
          break;
        default: {
          const std::int64_t l = static_cast<std::int64_t>(sign) * RoundToInt32(left);
          const std::int64_t r = RoundToInt32(right);
          const auto bits =
              static_cast<std::int32_t>(static_cast<std::uint32_t>(c == '&' ? (l & r) : (l | r)));
          result = Real48{static_cast<double>(bits)};
          break;
        }
      }
      pending.Append(FormatNumber(result));
    } else {
      ReportSyntaxError(t, p);
      break;
    }
  }
  return SumTerms(pending);
}

Real48 SumTerms(const Text255& p) {
  int pos = 1;
  Real48 value = ReadSignedNumber(p, pos);
  while (pos <= p.size()) {
    const char c = p.At(pos++);
    if (c == '+') value = value + ReadSignedNumber(p, pos);
    if (c == '-') value = value - ReadSignedNumber(p, pos);
  }
  return value;
}

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
