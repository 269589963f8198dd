// Built-in functions: the keyword substitutions done on the whole text
// (RANDOM, PEEK, ASC, LEN) and the function pass (SIN, COS, ..., PI).
#include <cmath>
#include <string_view>

#include "eval/build.h"
#include "eval/error_box.h"
#include "eval/number_text.h"
#include "eval/numeric.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

std::uint16_t NextRandomWord() {
  Eval().random_seed = Eval().random_seed * 134775813u + 1u;
  return static_cast<std::uint16_t>(Eval().random_seed >> 16);
}

std::uint16_t RandomBelow(std::uint16_t n) {
  const std::uint16_t word = NextRandomWord();
  return static_cast<std::uint16_t>(n == 0 ? 0 : word % n);
}

namespace {

constexpr std::uint16_t kPeekSegment = pc::kTextSegment;

void ReplaceRange(Text255& t, int from, int to, const Text255& with) {
  t.Delete(from, to - from + 1);
  t.Insert(with.view(), from);
}

// The argument of RANDOM and PEEK: from the first "(" after the word to the
// first ")" after it. Without a "(" only the word is replaced (empty
// argument); without a ")" the argument runs to the end of the text.
Text255 CallArgument(const Text255& t, int word, int word_length, int* last) {
  const int open = t.Find('(', word + word_length);
  if (open == 0) {
    *last = word + word_length - 1;
    return Text255{};
  }
  const int close = t.Find(')', open);
  if (close == 0) {
    *last = t.size();
    return t.From(open + 1);
  }
  *last = close;
  return t.Copy(open + 1, close - open - 1);
}

void SubstituteRandom(Text255& t) {
  for (int at = t.Find("RANDOM"); at != 0; at = t.Find("RANDOM")) {
    int last = 0;
    const Text255 argument = CallArgument(t, at, 6, &last);
    const std::uint16_t n = Low16(EvaluateNumeric(argument));
    int value = RandomBelow(n);
    if (value >= 32768) value -= 65536;
    ReplaceRange(t, at, last, IntegerText(value));
  }
}

// Only the vidtest build reads the text screen.
[[maybe_unused]] void SubstitutePeek(Text255& t) {
  for (int at = t.Find("PEEK"); at != 0; at = t.Find("PEEK")) {
    int last = 0;
    const Text255 argument = CallArgument(t, at, 4, &last);
    const std::uint16_t offset = Low16(EvaluateNumeric(argument));
    const std::uint8_t byte = pc::PeekByte(pc::FarPtr{kPeekSegment, offset});
    ReplaceRange(t, at, last, IntegerText(byte));
  }
}

// Position of the first c at or after from, or one past the end.
int FindOrEnd(const Text255& t, char c, int from) {
  const int at = t.Find(c, from);
  return at == 0 ? t.size() + 1 : at;
}

// ASC("x"): the code of the character after the first quote. Missing pieces
// make the scans run to the end of the text (value 0 past it).
void SubstituteAsc(Text255& t) {
  for (int at = t.Find("ASC"); at != 0; at = t.Find("ASC")) {
    const int open = FindOrEnd(t, '(', at + 3);
    const int quote = FindOrEnd(t, '"', open);
    const int code = static_cast<unsigned char>(t.At(quote + 1));
    int close = t.Find(')', quote);
    if (close == 0) close = t.size();
    ReplaceRange(t, at, close, IntegerText(code));
  }
}

// LEN("text"): the characters between the first quote and the next one.
void SubstituteLen(Text255& t) {
  for (int at = t.Find("LEN"); at != 0; at = t.Find("LEN")) {
    const int open = FindOrEnd(t, '(', at + 3);
    const int first = FindOrEnd(t, '"', open);
    const int second = FindOrEnd(t, '"', first + 1);
    const int length = second > first ? second - first - 1 : 0;
    int close = t.Find(')', second + 1);
    if (close == 0) close = t.size();
    ReplaceRange(t, at, close, IntegerText(length));
  }
}

enum class Function {
  kNot,
  kSin,
  kSqrt,
  kCos,
  kCot,
  kTan,
  kAtan,
  kAcos,
  kAsin,
  kAbs,
  kLog,
  kLn,
  kExp,
  kPi
};

struct FunctionName {
  char letter = 0;
  std::string_view rest;
  Function id = Function::kPi;
};

// In the order the names are tried.
constexpr FunctionName kFunctions[] = {
    {'N', "OT(", Function::kNot},   {'S', "IN(", Function::kSin},   {'S', "QRT(", Function::kSqrt},
    {'C', "OS(", Function::kCos},   {'C', "OT(", Function::kCot},   {'T', "AN(", Function::kTan},
    {'A', "TAN(", Function::kAtan}, {'A', "COS(", Function::kAcos}, {'A', "SIN(", Function::kAsin},
    {'A', "BS(", Function::kAbs},   {'L', "OG(", Function::kLog},   {'L', "N(", Function::kLn},
    {'E', "XP(", Function::kExp},   {'P', "I", Function::kPi},
};

const FunctionName* MatchFunction(const Text255& t, int p) {
  const char letter = t.At(p);
  for (const FunctionName& f : kFunctions) {
    if (f.letter == letter && t.Copy(p + 1, static_cast<int>(f.rest.size())) == f.rest) return &f;
  }
  return nullptr;
}

Real48 Apply(Function f, Real48 x) {
  const double v = x.value;
  switch (f) {
    case Function::kNot:
      return Real48{static_cast<double>(~RoundToInt32(x))};
    case Function::kSin:
      return MakeReal48(std::sin(v));
    case Function::kSqrt:
      if (v < 0) dos::RunError(207);
      return MakeReal48(std::sqrt(v));
    case Function::kCos:
      return MakeReal48(std::cos(v));
    case Function::kCot:
      return MakeReal48(std::cos(v)) / MakeReal48(std::sin(v));
    case Function::kTan:
      return MakeReal48(std::sin(v)) / MakeReal48(std::cos(v));
    case Function::kAtan:
      return MakeReal48(std::atan(v));
    case Function::kAcos:
      if (v < -1.0 || v > 1.0) dos::RunError(207);
      return MakeReal48(std::acos(v));
    case Function::kAsin:
      if (v < -1.0 || v > 1.0) dos::RunError(207);
      return MakeReal48(std::asin(v));
    case Function::kAbs:
      return Real48{std::fabs(v)};
    case Function::kLog:
      if (v <= 0) dos::RunError(207);
      return MakeReal48(std::log(v)) / MakeReal48(std::log(10.0));
    case Function::kLn:
      if (v <= 0) dos::RunError(207);
      return MakeReal48(std::log(v));
    case Function::kExp:
      return ExpReal48(x);
    case Function::kPi:
      break;
  }
  return Real48{};
}

bool IsCopiedOperator(char c) {
  switch (c) {
    case '+':
    case '-':
    case '&':
    case '|':
    case '*':
    case '/':
    case '(':
    case ')':
    case '^':
    case '!':
      return true;
    default:
      return false;
  }
}

}  // namespace

Real48 ExpReal48(Real48 x) { return MakeReal48(std::exp(x.value)); }

void SubstituteKeywords(Text255& t) {
  SubstituteRandom(t);
  if constexpr (kVidtestBuild) SubstitutePeek(t);
  SubstituteAsc(t);
  SubstituteLen(t);
}

Text255 ResolveFunctions(const Text255& t) {
  Text255 out;
  int p = 1;
  while (p <= t.size()) {
    const char c = t.At(p);
    if (IsCopiedOperator(c)) {
      out.Append(c);
      ++p;
    } else if ((c >= '0' && c <= '9') || c == '.') {
      const int end = NumberEnd(t, p);
      out.Append(t.Copy(p, end - p));
      p = end;
    } else {
      const FunctionName* f = MatchFunction(t, p);
      if (f == nullptr) {
        ReportSyntaxError(t, p);
        break;
      }
      if (f->id == Function::kPi) {
        out.Append("3.141592654");
        p += 2;
        continue;
      }
      p += static_cast<int>(f->rest.size());  // onto the "("
      const Text255 argument = ExtractBracketed(t, p);
      const Real48 x = EvaluateArithmetic(ResolvePowers(ResolveFunctions(argument)));
      out.Append(FormatNumber(Apply(f->id, x)));
    }
  }
  return out;
}

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
