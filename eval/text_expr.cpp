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

// ---- The same steps on views -------------------------------------------------
// EvaluateTextDirectly takes the steps of EvaluateText and ApplyTextFunction
// on views into the (upper-cased) text instead of on copies of its parts,
// and reads a short run of digits (a count, a position) at once, as
// EvaluateNumeric would. Eval().fast_paths off, the steps above run.

// 0-based position of the first c in v at or after `from`, or npos: eight
// characters at a time, the last eight of v loaded whole (bytes before
// `from` masked out) rather than one by one; shorter views a character at a
// time.
std::size_t FindIn(std::string_view v, char c, std::size_t from = 0) {
  const std::size_t n = v.size();
  const char* const p = v.data();
  if (n < 8) {
    for (std::size_t i = from; i < n; ++i) {
      if (p[i] == c) return i;
    }
    return std::string_view::npos;
  }
  std::size_t i = from;
  for (; i + 8 <= n; i += 8) {
    if (const std::uint64_t m = blocks::BytesEqual(blocks::Load(p + i), c); m != 0)
      return i + static_cast<std::size_t>(blocks::FirstMarked(m));
  }
  if (i >= n) return std::string_view::npos;
  std::uint64_t m = blocks::BytesEqual(blocks::Load(p + n - 8), c);
  m &= ~std::uint64_t{0} << ((i - (n - 8)) * 8);
  return m != 0 ? n - 8 + static_cast<std::size_t>(blocks::FirstMarked(m)) : std::string_view::npos;
}

// Text255::Copy on a view: 1-based start, before 1 taken as 1 without
// shortening the count; empty past the end or for a count of 0 or less.
std::string_view CopyOf(std::string_view v, int start, int count) {
  if (start < 1) start = 1;
  const auto length = static_cast<int>(v.size());
  if (start > length || count <= 0) return {};
  const int n = std::min(count, length - start + 1);
  return v.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n));
}

// QuotedFrom on a view, from a 0-based position.
std::string_view QuotedIn(std::string_view v, std::size_t from) {
  const std::size_t open = FindIn(v, '"', from);
  if (open == std::string_view::npos) return {};
  const std::size_t close = FindIn(v, '"', open + 1);
  if (close == std::string_view::npos) return v.substr(open + 1);
  return v.substr(open + 1, close - open - 1);
}

// WholeArgument of a view: one to four digits are the number they write
// (EvaluateNumeric reads digits at once and marks the expression good).
int WholeArgumentOf(std::string_view v) {
  if (!v.empty() && v.size() <= 4) {
    int n = 0;
    std::size_t i = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10 + (v[i] - '0');
    if (i == v.size()) {
      Eval().expression_ok = true;
      return n;
    }
  }
  return WholeArgument(Text255(v));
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

void SetMessage(std::string_view message) {
  if (Eval().on_message != nullptr) Eval().on_message(message);
  console::WriteLine(message);
}

// The steps of EvaluateText after the upper-casing, on t: the result is t
// wherever ApplyTextFunction would leave it untouched.
void ApplyTextFunctionDirectly(const Text255& t, Text255& result) {
  const std::string_view v = t.view();
  if (t.empty() || FindIn(v, '$') == std::string_view::npos) {
    result = FindIn(v, '"') == std::string_view::npos ? t : WithoutQuotes(t);
    return;
  }
  // Every name ends in its only "$": the first name of the list that occurs
  // anywhere, and where it first occurs, from the names ending at each "$".
  int chosen = -1;
  std::size_t p = 0;  // 0-based start of the chosen name
  for (std::size_t d = FindIn(v, '$'); d != std::string_view::npos; d = FindIn(v, '$', d + 1)) {
    for (int k = 0; k < (chosen < 0 ? 7 : chosen); ++k) {
      const std::string_view name = kTextFunctions[k].name;
      if (name.size() <= d + 1 && v.substr(d + 1 - name.size(), name.size()) == name) {
        chosen = k;
        p = d + 1 - name.size();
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
  const int after_name = static_cast<int>(p + kTextFunctions[chosen].name.size()) + 1;
  if (id == TextFunction::kChr) {
    result = ChrValue(t, after_name);
    return;
  }
  const std::size_t close = FindIn(v, ')');
  const int first_close = close == std::string_view::npos ? 0 : static_cast<int>(close) + 1;
  const std::string_view a = CopyOf(v, after_name, first_close - after_name);
  const std::size_t open = FindIn(a, '(');
  if (open == std::string_view::npos) {
    SetMessage(kBracketMessage);
    result = t;
    return;
  }
  const std::string_view s = QuotedIn(a, open);
  std::string_view b = a;
  if (id == TextFunction::kMid || id == TextFunction::kLeft || id == TextFunction::kRight ||
      id == TextFunction::kConcat) {
    const std::size_t comma = FindIn(b, ',');
    if (comma == std::string_view::npos) {
      SetMessage(kCommaMessage);
      result = t;
      return;
    }
    b = b.substr(comma + 1);
  }
  switch (id) {
    case TextFunction::kMid: {
      const std::size_t comma = FindIn(b, ',');
      const std::string_view start_text =
          comma != std::string_view::npos ? b.substr(0, comma) : std::string_view{};
      const std::string_view count_text =
          comma != std::string_view::npos ? b.substr(comma + 1) : b;
      const int start = WholeArgumentOf(start_text);
      const int count = WholeArgumentOf(count_text);
      result.Assign(CopyOf(s, start, count));
      break;
    }
    case TextFunction::kLeft:
      result.Assign(CopyOf(s, 1, WholeArgumentOf(b)));
      break;
    case TextFunction::kRight: {
      const int n = WholeArgumentOf(b);
      result.Assign(CopyOf(s, static_cast<int>(s.size()) - n + 1, n));
      break;
    }
    case TextFunction::kConcat: {
      const std::string_view tail = QuotedIn(b, 0);
      result.Assign(s);
      result.Append(tail);
      break;
    }
    case TextFunction::kUcase:
      result = UpperCaseOutsideQuotes(Text255(s));
      break;
    case TextFunction::kLcase:
      result = LowerCaseText(Text255(s));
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
