// The shortcut beside SubstituteVariables and EvaluateText for text
// expressions: a call of LEFT$, RIGHT$ or MID$ on a quoted text with whole
// numbers of one to four digits as its arguments, LEFT$("HELLO WORLD",5),
// is worked out straight from the statement's text. It is taken only where
// the text path provably gives the same: no stored name can match anywhere
// in the text (quoted part included), so SubstituteVariables leaves it as
// it is; it is upper case outside its quotes, so EvaluateText's
// upper-casing leaves it as it is; the quoted text holds no '"', ")", ",",
// "$" or "[", so the function found, the first ")", the quoted text and
// the first "," are the ones the shape shows; and the arguments are digits
// that EvaluateNumeric reads as the whole numbers they write. Everything
// else, and every run with Eval().fast_paths off, goes the long way.
#include "runtime/text_shortcut.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "eval/eval.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

enum class Call { kLeft, kRight, kMid };

// How the quoted text's characters are read: a name character (a word of
// the text goes on), one the shortcut does not take (")", ",", "$", "["),
// or any other.
enum : std::uint8_t { kOther, kName, kRefused };
constexpr auto kQuotedClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] = kNameChars[static_cast<std::size_t>(c)] ? kName : kOther;
  }
  for (const char c : {')', ',', '$', '['}) table[static_cast<std::uint8_t>(c)] = kRefused;
  return table;
}();

// Reads one to four digits at p followed by `stop` (p stays before end);
// false for anything else. On success p is past `stop`.
[[gnu::always_inline]] inline bool ReadWholeArgument(const VariableStore& v, const char*& p,
                                                     const char* end, char stop, int& value) {
  const char* q = p;
  int n = 0;
  while (q < end && static_cast<unsigned>(*q - '0') < 10) n = n * 10 + (*q++ - '0');
  const auto digits = static_cast<int>(q - p);
  if (digits == 0 || digits > 4 || q == end || *q != stop) return false;
  // The digits are a word of the text: no stored name may be that word.
  if (MayBeStoredName(v, p, digits)) return false;
  p = q + 1;
  value = n;
  return true;
}

// Text255::Copy on a part of a text: 1-based start, before 1 taken as 1
// without shortening the count; empty past the end or for a count of 0 or
// less.
std::string_view CopyOf(const char* s, int length, int start, int count) {
  if (start < 1) start = 1;
  if (start > length || count <= 0) return {};
  return {s + start - 1, static_cast<std::size_t>(std::min(count, length - start + 1))};
}

// The call's value in `result`, or false (nothing done) where the shape is
// not the one described above.
bool TextCallDirectly(const Text255& e, Text255& result) {
  const char* p = e.chars;
  const char* const end = p + e.size();
  const auto starts = [&](std::string_view head) {
    return static_cast<std::size_t>(end - p) > head.size() &&
           std::memcmp(p, head.data(), head.size()) == 0;
  };
  Call call = Call::kLeft;
  int name_length = 0;
  if (starts("LEFT$(\"")) {
    call = Call::kLeft;
    name_length = 5;
  } else if (starts("RIGHT$(\"")) {
    call = Call::kRight;
    name_length = 6;
  } else if (starts("MID$(\"")) {
    call = Call::kMid;
    name_length = 4;
  } else {
    return false;
  }
  const VariableStore& v = State().variables;
  if (!EveryNameIndexed(v) || MayBeStoredName(v, p, name_length)) return false;
  p += name_length + 2;
  // The quoted text, each of its words looked at as the name index would
  // look at it.
  const char* const body = p;
  const auto* const close =
      static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
  if (close == nullptr) return false;
  const char* word = nullptr;
  for (; p < close; ++p) {
    const std::uint8_t k = kQuotedClass[static_cast<std::uint8_t>(*p)];
    if (k == kName) {
      if (word == nullptr) word = p;
    } else if (k == kRefused) {
      return false;
    } else if (word != nullptr) {
      if (MayBeStoredName(v, word, static_cast<int>(p - word))) return false;
      word = nullptr;
    }
  }
  if (word != nullptr && MayBeStoredName(v, word, static_cast<int>(p - word))) return false;
  const auto length = static_cast<int>(p - body);
  ++p;
  if (p == end || *p != ',') return false;
  ++p;
  int first = 0;
  int second = 0;
  if (!ReadWholeArgument(v, p, end, call == Call::kMid ? ',' : ')', first)) return false;
  if (call == Call::kMid && !ReadWholeArgument(v, p, end, ')', second)) return false;
  if (p != end) return false;
  switch (call) {
    case Call::kLeft:
      result.Assign(CopyOf(body, length, 1, first));
      break;
    case Call::kRight:
      result.Assign(CopyOf(body, length, length - first + 1, first));
      break;
    case Call::kMid:
      result.Assign(CopyOf(body, length, first, second));
      break;
  }
  // As EvaluateNumeric leaves it after reading the (last) argument.
  eval::Eval().expression_ok = true;
  return true;
}

}  // namespace

Text255 EvaluateTextExpression(const Text255& text) {
  Text255 result;
  if (eval::Eval().fast_paths && TextCallDirectly(text, result)) return result;
  return eval::EvaluateText(SubstituteVariables(text));
}

}  // namespace vorna::runtime
