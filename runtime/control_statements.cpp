// The statements that steer the executor or its variables: IF, RUN,
// BREAK/EXIT, STOP/END, DIM, LET and RANDOMIZE.
#include <cstring>
#include <ctime>
#include <iterator>

#include "eval/eval.h"
#include "platform/common/byte_blocks.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"
#include "runtime/words.h"

namespace vorna::runtime {
namespace {

Text255 WithoutSpaces(const Text255& text) {
  Text255 out;
  for (char c : text.view()) {
    if (c != ' ') out.Append(c);
  }
  return out;
}

}  // namespace

namespace {

// IF's three parts as read: the condition, the THEN part and the ELSE part.
// The parts are joined from words, so they are upper case outside quotes
// already (see NextWord).
struct IfParts {
  Text255 condition;
  Text255 then_text;
  Text255 else_text;
};

// The place of the first word `w` (four letters) at or after `from` in
// s[0, n), where s[from] is a blank or from is n; -1 when there is none.
int FourLetterWordAt(const char* s, int from, int n, const char* w) {
  const auto is_word_at = [s, n, w](int k) {
    return s[k - 1] == ' ' && std::memcmp(s + k, w, 4) == 0 && (k + 4 == n || s[k + 4] == ' ');
  };
  int k = from + 1;
  // The places of the word's first letter sixteen characters a step while
  // the statement's buffer holds them, then one at a time.
  for (; k + 4 <= n && k + 16 <= Text255::kCapacity; k += 16) {
    const int left = n - 3 - k;  // places where the word still fits
    unsigned places = blocks::MarkedBits(blocks::Load16(s + k) == static_cast<std::uint8_t>(w[0])) &
                      (left >= 16 ? 0xffffu : (1u << left) - 1);
    for (; places != 0; places &= places - 1) {
      if (const int at = k + __builtin_ctz(places); is_word_at(at)) return at;
    }
  }
  for (; k + 4 <= n; ++k) {
    if (s[k] == w[0] && is_word_at(k)) return k;
  }
  return -1;
}

// Whether s[from, to) has no two blanks side by side.
bool SingleBlanks(const char* s, int from, int to) {
  int k = from;
  // Sixteen pairs a step while the buffer holds them, then one at a time.
  for (; k + 1 < to && k + 17 <= Text255::kCapacity; k += 16) {
    const int pairs = to - 1 - k;
    const unsigned doubled =
        blocks::MarkedBits((blocks::Load16(s + k) == ' ') & (blocks::Load16(s + k + 1) == ' ')) &
        (pairs >= 16 ? 0xffffu : (1u << pairs) - 1);
    if (doubled != 0) return false;
  }
  for (; k + 1 < to; ++k) {
    if (s[k] == ' ' && s[k + 1] == ' ') return false;
  }
  return true;
}

// Puts s[from, to) and then the blanks the joins end with behind each word
// and the empty word at the end: two after words, one after none.
void PutPart(Text255& part, const char* s, int from, int to) {
  part.Assign(std::string_view(s + from, static_cast<std::size_t>(to - from)));
  part.Append(to > from ? "  " : " ");
}

// IF's three parts as the joins read them, taken straight from the
// statement where that gives the same: no quote, THEN there, and single
// blanks from the THEN part on (so that the words joined with a blank
// behind each are the statement's own characters). False, nothing read,
// otherwise.
bool ReadIfPartsFromText(IfParts& parts) {
  ScanState& scan = State().scan;
  const char* const s = scan.statement_text.chars;
  const int n = scan.statement_text.size();
  const int i = scan.scan_position - 1;
  if (i < 0 || i > n || (i < n && s[i] != ' ')) return false;
  if (std::memchr(s + i, '"', static_cast<std::size_t>(n - i)) != nullptr) {
    return false;
  }
  const int then_at = FourLetterWordAt(s, i, n, "THEN");
  if (then_at < 0) return false;
  int end = n;
  while (end > then_at + 4 && s[end - 1] == ' ') --end;
  int then_start = then_at + 4;
  while (then_start < end && s[then_start] == ' ') ++then_start;
  if (!SingleBlanks(s, then_start, end)) return false;
  // The condition: its words without blanks, through THEN, cut at the
  // first "THEN" in them.
  Text255& condition = parts.condition;
  int length = 0;
  for (int k = i; k < then_at; ++k) {
    if (s[k] != ' ') condition.chars[length++] = s[k];
  }
  condition.length = static_cast<std::uint8_t>(length);
  condition.Append("THEN");
  if (const int at = FindShort(condition, "THEN"); at > 0) {
    condition.length = static_cast<std::uint8_t>(at - 1);
  }
  const int else_at = FourLetterWordAt(s, then_at + 4, end, "ELSE");
  if (else_at < 0) {
    PutPart(parts.then_text, s, then_start, end);
  } else {
    // Through ELSE with its blank, cut at the first "ELSE" in them.
    parts.then_text.Assign(
        std::string_view(s + then_start, static_cast<std::size_t>(else_at + 4 - then_start)));
    parts.then_text.Append(' ');
    if (const int at = FindShort(parts.then_text, "ELSE"); at > 0) {
      parts.then_text.length = static_cast<std::uint8_t>(at - 1);
    }
    int else_start = else_at + 4;
    while (else_start < end && s[else_start] == ' ') ++else_start;
    PutPart(parts.else_text, s, else_start, end);
  }
  scan.scan_position = static_cast<std::int16_t>(n + 1);
  return true;
}

// Reads the words up to THEN, then to ELSE, then to the end; false when the
// statement has no THEN.
bool ReadIfParts(Text255& word, IfParts& parts) {
  // Every way out leaves the word empty: the end of the statement.
  word.Clear();
  if (eval::Eval().fast_paths && ReadIfPartsFromText(parts)) return true;
  if (JoinWordsThrough(parts.condition, "THEN", false, true).empty()) return false;
  if (const int at = parts.condition.Find("THEN"); at > 0) {
    parts.condition.length = static_cast<std::uint8_t>(at - 1);
  }
  if (JoinWordsThrough(parts.then_text, "ELSE", true, true) == "ELSE") {
    if (const int at = parts.then_text.Find("ELSE"); at > 0) {
      parts.then_text.length = static_cast<std::uint8_t>(at - 1);
    }
    JoinWordsThrough(parts.else_text, std::string_view(), true, true);
  }
  return true;
}

enum class Relation : std::uint8_t { kAtLeast, kAtMost, kDiffers, kEquals, kAbove, kBelow };

struct Comparison {
  std::string_view op;
  Relation relation;
};
// The first operator found in this order splits the condition, so ">=" is
// never taken for ">".
constexpr Comparison kComparisons[] = {
    {">=", Relation::kAtLeast}, {"<=", Relation::kAtMost}, {"<>", Relation::kDiffers},
    {"=", Relation::kEquals},   {">", Relation::kAbove},   {"<", Relation::kBelow},
};
static_assert(kComparisons[0].op == ">=" && kComparisons[1].op == "<=" &&
                  kComparisons[2].op == "<>" && kComparisons[3].op == "=" &&
                  kComparisons[4].op == ">" && kComparisons[5].op == "<",
              "SplittingComparison notes the operators by these places");

// The comparison that splits `text`, the first of kComparisons found in
// it, and in `at` its 1-based place; nullptr when there is none. One walk
// notes where each operator is first found.
const Comparison* SplittingComparison(std::string_view text, int* at) {
  int first[std::size(kComparisons)] = {};
  const auto note = [&first](std::size_t k, int place) {
    if (first[k] == 0) first[k] = place;
  };
  const auto n = static_cast<int>(text.size());
  for (int i = 0; i < n; ++i) {
    const char c = text[static_cast<std::size_t>(i)];
    if (c != '<' && c != '=' && c != '>') continue;
    const char next = i + 1 < n ? text[static_cast<std::size_t>(i) + 1] : '\0';
    if (c == '>') {
      if (next == '=') note(0, i + 1);  // ">="
      note(4, i + 1);                   // ">"
    } else if (c == '<') {
      if (next == '=') note(1, i + 1);  // "<="
      if (next == '>') note(2, i + 1);  // "<>"
      note(5, i + 1);                   // "<"
    } else {
      note(3, i + 1);  // "="
    }
  }
  for (std::size_t k = 0; k < std::size(kComparisons); ++k) {
    if (first[k] != 0) {
      *at = first[k];
      return &kComparisons[k];
    }
  }
  return nullptr;
}

// <0, 0, >0 as left compares with right: as texts when the left side is a
// text expression, else as numbers (the right side worked out first).
int CompareSides(const Text255& left, const Text255& right) {
  if (IsTextExpression(left)) {
    const Text255 a = eval::EvaluateText(left);
    const Text255 b = eval::EvaluateText(right);
    const int c = a.view().compare(b.view());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const eval::Real48 b = eval::EvaluateNumeric(right);
  const eval::Real48 a = eval::EvaluateNumeric(left);
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool Holds(Relation relation, int order) {
  switch (relation) {
    case Relation::kAtLeast:
      return order >= 0;
    case Relation::kAtMost:
      return order <= 0;
    case Relation::kDiffers:
      return order != 0;
    case Relation::kEquals:
      return order == 0;
    case Relation::kAbove:
      return order > 0;
    case Relation::kBelow:
      return order < 0;
  }
  return false;
}

void RunIfBranch(const IfParts& parts, bool holds) {
  if (holds) {
    ExecuteStatement(parts.then_text);
  } else if (!parts.else_text.empty()) {
    ExecuteStatement(parts.else_text);
  }
}

}  // namespace

bool RunIf(Text255& word) {
  IfParts parts;
  if (!ReadIfParts(word, parts)) {
    FailStatement("THEN expected in IF construction");
    return false;
  }
  // Joined from words: blanks stand only inside quotes.
  const Text255 condition =
      FindShort(parts.condition, "\"") != 0 ? WithoutSpaces(parts.condition) : parts.condition;
  // The shortcut splits the condition before the rewriting: stored numbers
  // hold no "<", "=" or ">", so the same operator splits it.
  int split = 0;
  if (const Comparison* c = SplittingComparison(condition.view(), &split); c != nullptr) {
    const auto at = static_cast<std::size_t>(split);
    const std::string_view text = condition.view();
    eval::Real48 a;
    eval::Real48 b;
    if (EvaluateComparedSides(text.substr(0, at - 1), text.substr(at - 1 + c->op.size()), &a, &b)) {
      RunIfBranch(parts, Holds(c->relation, a < b ? -1 : (b < a ? 1 : 0)));
      return true;
    }
  }
  const Text255 rewritten = SubstituteVariables(condition);
  for (const Comparison& c : kComparisons) {
    const int at = rewritten.Find(c.op);
    if (at == 0) continue;
    const Text255 left = rewritten.Copy(1, at - 1);
    const Text255 right = rewritten.From(at + static_cast<int>(c.op.size()));
    RunIfBranch(parts, Holds(c.relation, CompareSides(left, right)));
    return true;
  }
  return true;  // no comparison: neither part runs
}

bool RunRun(Text255& word) {
  const Text255 rest = JoinRemainingWords(word);
  if (IsTextExpression(rest)) ExecuteStatement(GetVariable(WithoutSpaces(rest)));
  return true;
}

bool RunBreak(Text255& /*word*/) {
  // REPINDEX holds a number form after LET; the element is named with its
  // rounded value, as LET and DIM name elements (QUIT[3], not
  // QUIT[3.0000000000E+00]).
  const Text255 index = GetVariable("REPINDEX");
  const auto n = static_cast<std::int16_t>(eval::RoundToInt32(eval::EvaluateNumeric(index)));
  Text255 element("QUIT[");
  element.Append(eval::IntegerText(n));
  element.Append(']');
  SetVariable(element, "1");
  return true;
}

void RunStop() {
  RestoreScreen();
  dos::Terminate(0);
}

bool RunDim(Text255& word) {
  NextWord(word);
  const Text255 upper = eval::UpperCaseOutsideQuotes(word);
  const int open = upper.Find('[');
  if (open == 0) {
    FailStatement("[ expected.");
    return false;
  }
  const Text255 name = upper.Copy(1, open - 1);
  Text255 size = upper.From(open + 1);
  while (size.At(size.size()) != ']' &&
         State().scan.scan_position <= State().scan.statement_text.size()) {
    NextWord(word);
    size.Append(word);
  }
  if (size.At(size.size()) == ']') size.Delete(size.size(), 1);
  DeclareArray(name, static_cast<std::int16_t>(eval::RoundToInt32(eval::EvaluateNumeric(size))));
  return true;
}

// LET's usual form, a plain name, "=" as a word of its own, then the
// expression: the three read in one walk, as the word reader would read
// them. False, with nothing read, for any other form.
bool ReadPlainLet(Text255& word, Text255& target, Text255& e) {
  ScanState& scan = State().scan;
  const char* const s = scan.statement_text.chars;
  const int n = scan.statement_text.size();
  int i = scan.scan_position - 1;
  // The words after LET end at blanks (no one-character word can start
  // right behind it); a quote or "[" in the name needs the general reading.
  if (i < 0 || (i < n && IsOneCharWord(s[i]))) return false;
  while (i < n && s[i] == ' ') ++i;
  const int start = i;
  if (start < n && start + 16 <= Text255::kCapacity) {
    // The name's end among its first sixteen characters (most names).
    const blocks::Chars16 x = blocks::Load16(s + start);
    const unsigned stops = blocks::MarkedBits((x == ' ') | (x == '"') | (x == '[')) &
                           (n - start >= 16 ? 0xffffu : (1u << (n - start)) - 1);
    i = stops != 0 ? start + __builtin_ctz(stops) : std::min(start + 16, n);
  }
  for (; i < n && s[i] != ' '; ++i) {
    if (s[i] == '"' || s[i] == '[') return false;
  }
  const int end = i;
  if (end == start) return false;
  while (i < n && s[i] == ' ') ++i;
  if (i >= n || s[i] != '=' || (i + 1 < n && s[i + 1] != ' ')) return false;
  target.Assign(std::string_view(s + start, static_cast<std::size_t>(end - start)));
  scan.scan_position = static_cast<std::int16_t>(i + 2);
  e = JoinRemainingWords(word);
  return true;
}

bool RunLet(Text255& word) {
  Text255 target;
  Text255 e;
  if (!ReadPlainLet(word, target, e)) {
    NextWord(word);
    target = word;
    if (const int open = FindShort(target, "["); open > 0) {
      Text255 normalised = target.Copy(1, open - 1);
      normalised.Append(NormaliseIndex(target.From(open)));
      target = normalised;
    }
    if (!ExpectWord("=")) return false;
    // A word without quotes is upper case and holds no blank already.
    if (FindShort(target, "\"") != 0) target = WithoutSpaces(eval::UpperCaseOutsideQuotes(target));
    e = JoinRemainingWords(word);
  }

  if (const int at = FindShort(e, "EVAL"); at > 0) {
    e.Delete(1, at + 3);
    if (IsTextExpression(e)) {
      Text255 unquoted;
      for (char c : e.view()) {
        if (c != '"') unquoted.Append(c);
      }
      SetVariable(target, eval::StoredNumberForm(eval::EvaluateNumeric(unquoted)));
    }
    return true;
  }
  if (e == "INKEY$") {
    const char key = static_cast<char>(console::ReadKey());
    SetVariable(target, Text255(std::string_view(&key, 1)));
    return true;
  }
  if (e == "RANDOM") {
    // The limit would be taken from words after RANDOM, but the expression
    // has used them all: the limit is always 0 and the value ArrayBase.
    SetVariable(target, eval::IntegerText(State().variables.array_base));
    return true;
  }
  // target is without spaces and upper case already, as SetVariable makes
  // it; the words of e are upper case already.
  if (FindShort(target, "$") == 0) {
    eval::NumberRun digits{};
    const Text255 value = eval::StoredNumberForm(EvaluateArgument(e), &digits);
    NoteStoredNumber(SetCanonicalVariable(target.view(), value), value, digits);
  } else {
    SetCanonicalVariable(target.view(), EvaluateTextExpression(e));
  }
  return true;
}

void RunRandomize() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const auto hundredths = static_cast<std::uint32_t>(now.tv_nsec / 10000000);
  const std::uint32_t seed = (static_cast<std::uint32_t>(local.tm_sec) << 24) + (hundredths << 16) +
                             (static_cast<std::uint32_t>(local.tm_hour) << 8) +
                             static_cast<std::uint32_t>(local.tm_min);
  eval::Eval().random_seed = seed;
}

}  // namespace vorna::runtime
