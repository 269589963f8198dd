// The shortcut beside SubstituteVariables for numeric expressions: instead
// of writing each stored value into the text and reading the text back,
// the expression's shape is built with the values' digits already read
// (eval/number_shape.h). It is taken only where the rewritten text is
// provably the text the shape stands for; everything else, and every run
// with the shortcuts switched off, goes the long way.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "eval/eval.h"
#include "eval/number_shape.h"
#include "eval/number_text.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

using eval::IsDecimalDigit;

// What the value of `slot` reads as, worked out after a store (out of
// line: most look-ups find it worked out already).
[[gnu::noinline]] const ValueAsNumber& ReadNumberOfSlot(int slot) {
  VariableStore& v = State().variables;
  ValueAsNumber& n = v.numbers[slot];
  const Text255& t = v.values[slot];
  const char* p = t.chars;
  const char* const end = p + t.size();
  while (p < end && *p == ' ') ++p;
  n.sign = '\0';
  if (p < end && (*p == '+' || *p == '-')) n.sign = *p++;
  // Only what the number reader of the text path would read as one run:
  // digits, ".", "E" and a sign right after the "E".
  const bool plain =
      p < end && (IsDecimalDigit(*p) || *p == '.') && eval::NumberRunEnd(p, end) == end;
  n.digits = plain ? eval::ReadNumberRun(p, end) : eval::NumberRun{0.0, false};
  n.width = static_cast<std::uint8_t>(end - p);
  n.state = plain && n.digits.ok ? ValueAsNumber::kNumber : ValueAsNumber::kOther;
  return n;
}

// What the value of `slot` reads as, worked out once after each store.
inline const ValueAsNumber& NumberOfSlot(int slot) {
  const ValueAsNumber& n = State().variables.numbers[slot];
  return n.state != ValueAsNumber::kNotRead ? n : ReadNumberOfSlot(slot);
}

// Whether every stored name can only match a whole name in an expression:
// no name that is not a plain word or an element (those are tried
// everywhere) and none starting with a digit (those could match inside the
// digits of a value put in).
bool NamesMatchOnlyWholeNames() {
  const VariableStore& v = State().variables;
  for (const std::uint64_t w : v.unindexed_names) {
    if (w != 0) return false;
  }
  constexpr std::uint64_t kDigitStarts = std::uint64_t{0x3ff} << '0';
  return (v.name_starts[0] & kDigitStarts) == 0;
}

// Name characters that may stand in a name the shortcut looks up: "A"-"Z",
// "0"-"9" and "_". "$" (a text) and lower case (never stored) stop it.
constexpr auto kPlainNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] =
        (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return table;
}();

// The shape of `text` with the stored values put in for its names, and in
// `rewritten_length` (added to) a bound of the rewritten text's length.
// False for anything the text path could read otherwise: blanks, lower
// case, quotes, brackets and every other character but names, numbers,
// signs and "*" "/"; names that are unknown, long, texts, elements or
// followed by "(" ; values that are not plain numbers; and any text that
// is not signs and operands with an operator between operands.
bool ShapeWithValues(std::string_view text, eval::NumberShape* shape, int* rewritten_length) {
  const char* const s = text.data();
  const int n = static_cast<int>(text.size());
  shape->length = 0;
  shape->count = 0;
  int length = 0;
  char before = '\0';  // the last mark: '#' an operand, '*' '/' '+' '-'
  int i = 0;
  while (i < n) {
    const char c = s[i];
    if (c == '+' || c == '-' || c == '*' || c == '/') {
      // "*" and "/" stand right behind an operand.
      if ((c == '*' || c == '/') && before != '#') return false;
      shape->AddMark(c);
      before = c;
      ++length;
      ++i;
      continue;
    }
    // A number or name right behind another is one run of name characters
    // to the text path ("2A" is no A): never two operands.
    if (before == '#') return false;
    before = '#';
    if (IsDecimalDigit(c) || c == '.') {
      const int start = i;
      i = static_cast<int>(eval::NumberRunEnd(s + i, s + n) - s);
      // Whole digits (most literals) are their own value, as the reader
      // would find: an integer below 2^53 is an exact double.
      std::uint64_t whole = 0;
      int k = start;
      for (; k < i && k - start < 15 && IsDecimalDigit(s[k]); ++k) {
        whole = whole * 10 + static_cast<std::uint64_t>(s[k] - '0');
      }
      const eval::NumberRun run = k == i ? eval::NumberRun{static_cast<double>(whole), true}
                                         : eval::ReadNumberRun(s + start, s + i);
      if (!run.ok) return false;
      shape->AddNumber(run, i - start);
      length += i - start;
      continue;
    }
    if (c < 'A' || c > 'Z') return false;
    const int start = i;
    std::uint32_t hash = kNameHashStart;
    for (; i < n && IsNameChar(s[i]); ++i) {
      if (!kPlainNameChars[static_cast<std::uint8_t>(s[i])]) return false;
      hash = NameHashStep(hash, s[i]);
    }
    const int name_length = i - start;
    if (name_length >= Text22::kCapacity || (i < n && (s[i] == '[' || s[i] == '('))) return false;
    const int slot =
        FindVariableSlot(std::string_view(s + start, static_cast<std::size_t>(name_length)), hash);
    if (slot < 0) return false;
    const ValueAsNumber& value = NumberOfSlot(slot);
    if (value.state != ValueAsNumber::kNumber) return false;
    if (value.sign != '\0') shape->AddMark(value.sign);
    shape->AddNumber(value.digits, value.width);
    length += std::max<int>(name_length, State().variables.values[slot].size());
  }
  if (before != '#') return false;
  *rewritten_length += length;
  return true;
}

}  // namespace

eval::Real48 EvaluateArgument(const Text255& text) {
  if (eval::Eval().fast_paths && NamesMatchOnlyWholeNames()) {
    eval::NumberShape shape;
    int length = 0;
    eval::Real48 value;
    if (ShapeWithValues(text.view(), &shape, &length) && length <= Text255::kCapacity &&
        eval::EvaluateShape(shape, &value)) {
      return value;
    }
  }
  return eval::EvaluateNumeric(SubstituteVariables(text));
}

void NoteStoredNumber(int slot, const Text255& text, eval::NumberRun digits) {
  if (slot < 0 || !digits.ok) return;
  ValueAsNumber& n = State().variables.numbers[slot];
  n.state = ValueAsNumber::kNumber;
  n.sign = text.chars[0] == '-' ? '-' : '\0';
  n.width = static_cast<std::uint8_t>(text.size() - 1);
  n.digits = digits;
}

bool VariableAsNumber(std::string_view name, eval::Real48* value) {
  if (!eval::Eval().fast_paths) return false;
  const int slot = FindVariableSlot(name.substr(0, std::min<std::size_t>(name.size(), 22)));
  if (slot < 0) return false;
  const ValueAsNumber& n = NumberOfSlot(slot);
  if (n.state != ValueAsNumber::kNumber) return false;
  // EvaluateNumeric's reading of a lone number with its sign.
  eval::Eval().expression_ok = true;
  const eval::Real48 v = eval::SignedValue(n.digits, false);
  *value = n.sign == '-' ? -v : v;
  return true;
}

bool EvaluateComparedSides(std::string_view left, std::string_view right, eval::Real48* left_value,
                           eval::Real48* right_value) {
  if (!eval::Eval().fast_paths || !NamesMatchOnlyWholeNames()) return false;
  eval::NumberShape left_shape;
  eval::NumberShape right_shape;
  int length = 2;  // the comparison's operator
  if (!ShapeWithValues(left, &left_shape, &length) ||
      !ShapeWithValues(right, &right_shape, &length) || length > Text255::kCapacity) {
    return false;
  }
  // A side the shape cannot follow leaves nothing changed: the text path
  // then works out both again, with the same results and errors.
  return eval::EvaluateShape(right_shape, right_value) &&
         eval::EvaluateShape(left_shape, left_value);
}

}  // namespace vorna::runtime
