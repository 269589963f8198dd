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
  std::uint64_t unindexed = 0;
  for (const std::uint64_t w : v.unindexed_names) unindexed |= w;
  constexpr std::uint64_t kDigitStarts = std::uint64_t{0x3ff} << '0';
  return unindexed == 0 && (v.name_starts[0] & kDigitStarts) == 0;
}

// What each character is to the shortcut: an operator or sign, a digit, a
// letter that starts a name, another character a looked-up name may hold
// ("0"-"9", "_"), one that stops the shortcut inside a name ("$" for a
// text, lower case, which is never stored), or anything else.
enum CharClass : std::uint8_t { kOther, kOperator, kDigit, kLetter, kStopsName };

constexpr auto kCharClasses = [] {
  std::array<CharClass, 256> table{};
  for (int c = 0; c < 256; ++c) {
    CharClass k = kOther;
    if (c == '+' || c == '-' || c == '*' || c == '/') k = kOperator;
    if (c >= '0' && c <= '9') k = kDigit;
    if (c >= 'A' && c <= 'Z') k = kLetter;
    if (c == '$' || (c >= 'a' && c <= 'z')) k = kStopsName;
    table[static_cast<std::size_t>(c)] = k;
  }
  return table;
}();

inline CharClass ClassOf(char c) { return kCharClasses[static_cast<std::uint8_t>(c)]; }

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
    const CharClass k = ClassOf(c);
    if (k == kOperator) {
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
    if (k == kDigit || c == '.') {
      // Whole digits (most literals) are their own value, as the reader
      // would find: an integer below 2^53 is an exact double. Anything
      // else in the run (a point, an exponent, many digits) is read by the
      // number reader.
      const int start = i;
      std::uint64_t whole = 0;
      while (i < n && i - start < 15 && ClassOf(s[i]) == kDigit) {
        whole = whole * 10 + static_cast<std::uint64_t>(s[i++] - '0');
      }
      eval::NumberRun run{static_cast<double>(whole), true};
      if (i < n && eval::IsNumberChar(s[i])) {
        i = static_cast<int>(eval::NumberRunEnd(s + start, s + n) - s);
        run = eval::ReadNumberRun(s + start, s + i);
        if (!run.ok) return false;
      }
      shape->AddNumber(run, i - start);
      length += i - start;
      continue;
    }
    if (k != kLetter) return false;
    const int start = i;
    std::uint32_t hash = kNameHashStart;
    for (; i < n; ++i) {
      const CharClass m = ClassOf(s[i]);
      if (m != kLetter && m != kDigit && s[i] != '_') {
        if (m == kStopsName) return false;
        break;
      }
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

// A side that is one operand alone, digits or a stored name holding a
// plain number: the value the shape's lone number would give, without the
// shape. `rewritten_length` grows as ShapeWithValues makes it grow.
// Digits alone, at most 15 (a whole number below 2^53, an exact double):
// the shape's lone number, as the reader finds it.
bool DigitsAlone(std::string_view text, eval::Real48* value) {
  const auto n = static_cast<int>(text.size());
  if (n == 0 || n > 15) return false;
  std::uint64_t whole = 0;
  for (const char c : text) {
    if (ClassOf(c) != kDigit) return false;
    whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = eval::SignedValue(eval::NumberRun{static_cast<double>(whole), true}, false);
  return true;
}

bool LoneOperand(std::string_view text, eval::Real48* value, int* rewritten_length) {
  const char* const s = text.data();
  const int n = static_cast<int>(text.size());
  if (n == 0) return false;
  if (ClassOf(s[0]) == kDigit) {
    if (!DigitsAlone(text, value)) return false;
    *rewritten_length += n;
    return true;
  }
  if (ClassOf(s[0]) != kLetter || n >= Text22::kCapacity) return false;
  std::uint32_t hash = kNameHashStart;
  for (int i = 0; i < n; ++i) {
    const CharClass m = ClassOf(s[i]);
    if (m != kLetter && m != kDigit && s[i] != '_') return false;
    hash = NameHashStep(hash, s[i]);
  }
  const int slot = FindVariableSlot(text, hash);
  if (slot < 0) return false;
  const ValueAsNumber& number = NumberOfSlot(slot);
  if (number.state != ValueAsNumber::kNumber) return false;
  const eval::Real48 v = eval::SignedValue(number.digits, false);
  *value = number.sign == '-' ? -v : v;
  *rewritten_length += std::max<int>(n, State().variables.values[slot].size());
  return true;
}

}  // namespace

bool LoneNameAsNumber(const Text255& text, eval::Real48* value) {
  if (!eval::Eval().fast_paths || !NamesMatchOnlyWholeNames()) return false;
  // What EvaluateShape gives for the shape ShapeWithValues would build: the
  // value's sign and one operand.
  if (text.empty() || text.chars[0] < 'A' || text.chars[0] > 'Z') return false;
  int length = 0;
  if (!LoneOperand(text.view(), value, &length)) return false;
  eval::Eval().expression_ok = true;
  return true;
}

eval::Real48 EvaluateArgument(const Text255& text) {
  if (eval::Eval().fast_paths && NamesMatchOnlyWholeNames()) {
    // Digits alone (the usual literal): only a name made of digits could
    // match in them, and none starts with one. The shape's lone number.
    eval::Real48 value;
    if (!text.empty() && IsDecimalDigit(text.chars[0]) && DigitsAlone(text.view(), &value)) {
      eval::Eval().expression_ok = true;
      return value;
    }
    eval::NumberShape shape;
    int length = 0;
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
  // Both sides are looked at before either is worked out. A side that is
  // one operand has its value at once (nothing to go wrong in it).
  eval::NumberShape left_shape;
  eval::NumberShape right_shape;
  int length = 2;  // the comparison's operator
  const bool left_lone = LoneOperand(left, left_value, &length);
  if (!left_lone && !ShapeWithValues(left, &left_shape, &length)) return false;
  const bool right_lone = LoneOperand(right, right_value, &length);
  if ((!right_lone && !ShapeWithValues(right, &right_shape, &length)) ||
      length > Text255::kCapacity) {
    return false;
  }
  // A side the shape cannot follow leaves nothing changed: the text path
  // then works out both again, with the same results and errors.
  eval::Eval().expression_ok = true;
  return (right_lone || eval::EvaluateShape(right_shape, right_value)) &&
         (left_lone || eval::EvaluateShape(left_shape, left_value));
}

}  // namespace vorna::runtime
