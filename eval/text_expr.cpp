// String expressions: one literal or one string-function call.
#include "eval/text_expr.h"

#if !(defined(VORNA_EVAL_VIDTEST) && VORNA_EVAL_VIDTEST)

#include <cstdint>
#include <string_view>

#include "eval/build.h"
#include "eval/case.h"
#include "eval/numeric.h"
#include "platform/console/console.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {
namespace {

enum class TextFunction { kMid, kLeft, kRight, kChr, kConcat, kUcase, kLcase };

struct TextFunctionName {
  std::string_view name;
  TextFunction id = TextFunction::kMid;
};

// Tried in this order, wherever they stand in the text.
constexpr TextFunctionName kTextFunctions[] = {
    {"MID$", TextFunction::kMid},       {"LEFT$", TextFunction::kLeft},
    {"RIGHT$", TextFunction::kRight},   {"CHR$", TextFunction::kChr},
    {"CONCAT$", TextFunction::kConcat}, {"UCASE$", TextFunction::kUcase},
    {"LCASE$", TextFunction::kLcase},
};

constexpr std::string_view kBracketMessage = "Error: \"(\" -expected in string expression.";
constexpr std::string_view kCommaMessage = "Error: \",\" -expected in string expression.";

// Positions and counts are the low 16 bits of the rounded value, signed.
int WholeArgument(const Text255& text) {
  return static_cast<std::int16_t>(Low16(EvaluateNumeric(text)));
}

// The text between the first double quote at or after from and the next
// one: empty without an opening quote, the rest without a closing one.
Text255 QuotedFrom(const Text255& t, int from) {
  const int open = t.Find('"', from);
  if (open == 0) return Text255{};
  const int close = t.Find('"', open + 1);
  if (close == 0) return t.From(open + 1);
  return t.Copy(open + 1, close - open - 1);
}

Text255 WithoutQuotes(const Text255& t) {
  Text255 out;
  for (char c : t.view()) {
    if (c != '"') out.Append(c);
  }
  return out;
}

}  // namespace

Text255 EvaluateText(const Text255& text) {
  const Text255 t = UpperCaseOutsideQuotes(text);
  Text255 result = t;
  ApplyTextFunction(t, result);
  return result;
}

namespace {

// CHR$: the character of the whole number in the brackets after the name
// (`after_name` is the position just past it).
Text255 ChrValue(const Text255& t, int after_name) {
  Text255 r = t.From(after_name);
  const int open = r.Find('(');
  if (open != 0) r = r.From(open + 1);
  const int close = r.Find(')');
  if (close != 0) r = r.Copy(1, close - 1);
  Text255 value;
  value.Append(static_cast<char>(WholeArgument(r) & 0xFF));
  return value;
}

// The text function `id` of the quoted text `s`; `b` is what follows the
// first comma (MID$, LEFT$, RIGHT$, the join) or the whole argument text.
void ApplyNamedFunction(TextFunction id, const Text255& s, const Text255& b, Text255& result) {
  switch (id) {
    case TextFunction::kMid: {
      const int comma = b.Find(',');
      const Text255 start_text = comma != 0 ? b.Copy(1, comma - 1) : Text255{};
      const Text255 count_text = comma != 0 ? b.From(comma + 1) : b;
      const int start = WholeArgument(start_text);
      const int count = WholeArgument(count_text);
      result = s.Copy(start, count);
      break;
    }
    case TextFunction::kLeft:
      result = s.Copy(1, WholeArgument(b));
      break;
    case TextFunction::kRight: {
      const int n = WholeArgument(b);
      result = s.Copy(s.size() - n + 1, n);
      break;
    }
    case TextFunction::kConcat:
      result = s;
      result.Append(QuotedFrom(b, 1));
      break;
    case TextFunction::kUcase:
      result = UpperCaseOutsideQuotes(s);
      break;
    case TextFunction::kLcase:
      result = LowerCaseText(s);
      break;
    case TextFunction::kChr:
      break;
  }
}

}  // namespace

void ApplyTextFunction(const Text255& t, Text255& result) {
  if (t.empty() || !t.Contains('$')) {
    result = WithoutQuotes(t);
    return;
  }
  const TextFunctionName* f = nullptr;
  int p = 0;
  for (const TextFunctionName& candidate : kTextFunctions) {
    p = t.Find(candidate.name);
    if (p != 0) {
      f = &candidate;
      break;
    }
  }
  if (f == nullptr) return;
  const int after_name = p + static_cast<int>(f->name.size());

  if (f->id == TextFunction::kChr) {
    result = ChrValue(t, after_name);
    return;
  }

  const int first_close = t.Find(')');
  const Text255 a = t.Copy(after_name, first_close - after_name);
  const int open = a.Find('(');
  if (open == 0) {
    if (Eval().on_message != nullptr) Eval().on_message(kBracketMessage);
    console::WriteLine(kBracketMessage);
    return;
  }
  const Text255 s = QuotedFrom(a, open);
  Text255 b = a;
  if (f->id == TextFunction::kMid || f->id == TextFunction::kLeft ||
      f->id == TextFunction::kRight || f->id == TextFunction::kConcat) {
    const int comma = b.Find(',');
    if (comma == 0) {
      if (Eval().on_message != nullptr) Eval().on_message(kCommaMessage);
      console::WriteLine(kCommaMessage);
      return;
    }
    b = b.From(comma + 1);
  }
  ApplyNamedFunction(f->id, s, b, result);
}

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval

#endif
