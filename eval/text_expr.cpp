// String expressions: one literal or one string-function call.
#include "eval/text_expr.h"

#if !(defined(VORNA_EVAL_VIDTEST) && VORNA_EVAL_VIDTEST)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "eval/build.h"
#include "eval/case.h"
#include "eval/numeric.h"
#include "platform/common/byte_blocks.h"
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

namespace {
void EvaluateTextDirectly(const Text255& text, Text255& result);
}  // namespace

Text255 EvaluateText(const Text255& text) {
  Text255 result;
  if (Eval().fast_paths) {
    EvaluateTextDirectly(text, result);
    return result;
  }
  const Text255 t = UpperCaseOutsideQuotes(text);
  result = t;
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

// ---- The same steps on parts of the text ---------------------------------------
// EvaluateTextDirectly takes the steps of EvaluateText and ApplyTextFunction
// on parts of the (upper-cased) text, pointer and length, instead of on
// copies of them, and reads a short run of digits (a count, a position) at
// once, as EvaluateNumeric would. Eval().fast_paths off, the steps above run.

// A part of a text: what Copy, From and QuotedFrom would have copied.
struct Part {
  const char* p = nullptr;
  int n = 0;
};

// 0-based position of the first c in p[from, n), or -1: eight characters at
// a time, the last eight loaded whole (those before `from` masked out)
// rather than one by one; parts shorter than eight a character at a time.
[[gnu::always_inline]] inline int FindChar(const char* p, int n, char c, int from) {
  if (n < 8) {
    for (int i = from; i < n; ++i) {
      if (p[i] == c) return i;
    }
    return -1;
  }
  int i = from;
  for (; i + 8 <= n; i += 8) {
    if (const std::uint64_t m = blocks::BytesEqual(blocks::Load(p + i), c); m != 0)
      return i + blocks::FirstMarked(m);
  }
  if (i >= n) return -1;
  std::uint64_t m = blocks::BytesEqual(blocks::Load(p + n - 8), c);
  m &= ~std::uint64_t{0} << ((i - (n - 8)) * 8);
  return m != 0 ? n - 8 + blocks::FirstMarked(m) : -1;
}
[[gnu::always_inline]] inline int FindChar(Part part, char c, int from = 0) {
  return FindChar(part.p, part.n, c, from);
}

// Text255::Copy on a part: 1-based start, before 1 taken as 1 without
// shortening the count; empty past the end or for a count of 0 or less.
Part CopyOf(Part v, int start, int count) {
  if (start < 1) start = 1;
  if (start > v.n || count <= 0) return {};
  return {v.p + start - 1, std::min(count, v.n - start + 1)};
}

// QuotedFrom on a part, from a 0-based position.
Part QuotedIn(Part v, int from) {
  const int open = FindChar(v, '"', from);
  if (open < 0) return {};
  const int close = FindChar(v, '"', open + 1);
  if (close < 0) return {v.p + open + 1, v.n - open - 1};
  return {v.p + open + 1, close - open - 1};
}

std::string_view View(Part v) { return {v.p, static_cast<std::size_t>(v.n)}; }

// WholeArgument of a part: one to four digits are the number they write
// (EvaluateNumeric reads digits at once and marks the expression good).
int WholeArgumentOf(Part v) {
  if (v.n > 0 && v.n <= 4) {
    int n = 0;
    int i = 0;
    for (; i < v.n && v.p[i] >= '0' && v.p[i] <= '9'; ++i) n = n * 10 + (v.p[i] - '0');
    if (i == v.n) {
      Eval().expression_ok = true;
      return n;
    }
  }
  return WholeArgument(Text255(View(v)));
}

// True when t has a letter "a"-"z" outside double quotes (quotes paired
// from the start, as UpperCaseOutsideQuotes pairs them).
bool HasLowerCaseOutsideQuotes(const Text255& t) {
  const char* const p = t.chars;
  const int n = t.size();
  std::uint64_t lower = 0;
  if (n >= 8) {
    // The last eight characters loaded whole: some are seen twice.
    int k = 0;
    for (; k + 8 <= n; k += 8) lower |= blocks::LowerCaseLetters(blocks::Load(p + k));
    if (k < n) lower |= blocks::LowerCaseLetters(blocks::Load(p + n - 8));
  } else {
    for (int k = 0; k < n; ++k) lower |= static_cast<std::uint64_t>(p[k] >= 'a' && p[k] <= 'z');
  }
  if (lower == 0) return false;
  bool quoted = false;
  for (int i = 0; i < n; ++i) {
    if (p[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && p[i] >= 'a' && p[i] <= 'z') {
      return true;
    }
  }
  return false;
}

void SayMessage(std::string_view message) {
  if (Eval().on_message != nullptr) Eval().on_message(message);
  console::WriteLine(message);
}

// Whether the function name `name` ends at the 0-based position `dollar`.
bool NameEndsAt(const char* p, int dollar, std::string_view name) {
  const auto length = static_cast<int>(name.size());
  if (length > dollar + 1) return false;
  const char* const at = p + dollar + 1 - length;
  for (int i = 0; i < length - 1; ++i) {
    if (at[i] != name[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

// The steps of EvaluateText after the upper-casing, on t: the result is t
// wherever ApplyTextFunction would leave it untouched.
void ApplyTextFunctionDirectly(const Text255& t, Text255& result) {
  const Part whole{t.chars, t.size()};
  int dollar = FindChar(whole, '$');
  if (dollar < 0) {
    result = FindChar(whole, '"') < 0 ? t : WithoutQuotes(t);
    return;
  }
  // Every name ends in its only "$": the first name of the list that occurs
  // anywhere, and where it first occurs, from the names ending at each "$".
  int chosen = -1;
  int p = 0;  // 0-based start of the chosen name
  for (; dollar >= 0; dollar = FindChar(whole, '$', dollar + 1)) {
    const int limit = chosen < 0 ? 7 : chosen;
    for (int k = 0; k < limit; ++k) {
      if (NameEndsAt(whole.p, dollar, kTextFunctions[k].name)) {
        chosen = k;
        p = dollar + 1 - static_cast<int>(kTextFunctions[k].name.size());
        break;
      }
    }
    if (chosen == 0) break;
  }
  if (chosen < 0) {
    result = t;
    return;
  }
  const TextFunction id = kTextFunctions[chosen].id;
  const int after_name = p + static_cast<int>(kTextFunctions[chosen].name.size()) + 1;
  if (id == TextFunction::kChr) {
    result = ChrValue(t, after_name);
    return;
  }
  const int first_close = FindChar(whole, ')') + 1;  // 1-based, 0 for none
  const Part a = CopyOf(whole, after_name, first_close - after_name);
  const int open = FindChar(a, '(');
  if (open < 0) {
    SayMessage(kBracketMessage);
    result = t;
    return;
  }
  const Part s = QuotedIn(a, open);
  Part b = a;
  if (id == TextFunction::kMid || id == TextFunction::kLeft || id == TextFunction::kRight ||
      id == TextFunction::kConcat) {
    const int comma = FindChar(b, ',');
    if (comma < 0) {
      SayMessage(kCommaMessage);
      result = t;
      return;
    }
    b = {b.p + comma + 1, b.n - comma - 1};
  }
  switch (id) {
    case TextFunction::kMid: {
      const int comma = FindChar(b, ',');
      const Part start_text = comma >= 0 ? Part{b.p, comma} : Part{};
      const Part count_text = comma >= 0 ? Part{b.p + comma + 1, b.n - comma - 1} : b;
      const int start = WholeArgumentOf(start_text);
      const int count = WholeArgumentOf(count_text);
      result.Assign(View(CopyOf(s, start, count)));
      break;
    }
    case TextFunction::kLeft:
      result.Assign(View(CopyOf(s, 1, WholeArgumentOf(b))));
      break;
    case TextFunction::kRight: {
      const int n = WholeArgumentOf(b);
      result.Assign(View(CopyOf(s, s.n - n + 1, n)));
      break;
    }
    case TextFunction::kConcat:
      result.Assign(View(s));
      result.Append(View(QuotedIn(b, 0)));
      break;
    case TextFunction::kUcase:
      result = UpperCaseOutsideQuotes(Text255(View(s)));
      break;
    case TextFunction::kLcase:
      result = LowerCaseText(Text255(View(s)));
      break;
    case TextFunction::kChr:
      result = t;
      break;
  }
}

void EvaluateTextDirectly(const Text255& text, Text255& result) {
  // Texts joined from a statement's words are upper case outside quotes
  // already: the copy that upper-cases them is made only where it changes
  // something.
  if (HasLowerCaseOutsideQuotes(text)) {
    ApplyTextFunctionDirectly(UpperCaseOutsideQuotes(text), result);
  } else {
    ApplyTextFunctionDirectly(text, result);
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
