// The statement executor: preparation of a statement text, the word reader,
// the keyword dispatch with its keyboard polling before every word, the
// runtime's start values and screen snapshot, and the statements that work
// on the executor itself (IF, RUN, BREAK, STOP, DIM, LET, RANDOMIZE).
#include <algorithm>
#include <cstring>
#include <ctime>

#include "eval/eval.h"
#include "platform/common/byte_blocks.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/graphics/graphics.h"
#include "runtime/dialect.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {

namespace {
constinit RuntimeState g_default_runtime;
}
RuntimeState* detail::g_runtime = &g_default_runtime;

namespace {

bool IsOneCharWord(char c) { return c == ',' || c == ';' || c == '<' || c == '=' || c == '>'; }

Text255 WithoutSpaces(const Text255& text) {
  Text255 out;
  for (char c : text.view()) {
    if (c != ' ') out.Append(c);
  }
  return out;
}

// Keeps the nesting count right on every way out, Halt included.
struct NestingScope {
  NestingScope() { ++State().nesting_depth; }
  ~NestingScope() { --State().nesting_depth; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
};

// Stores INKEY$ and KEYPRESSED as SetVariable does; a slot that already
// holds the value (the usual case: no key) is left as it is.
// The slot found last time is checked by its name first: slots never move
// once created.
template <std::size_t N>
void StoreKeyVariable(const char (&literal)[N], int& slot, char value) {
  // The name's length is known here, so the check of the slot's name
  // compiles to a few compares instead of a library call at every word.
  constexpr std::size_t kLength = N - 1;
  const std::string_view name(literal, kLength);
  const VariableStore& v = State().variables;
  if (slot < 0 || slot > v.last_variable || v.names[slot].size() != static_cast<int>(kLength) ||
      std::memcmp(v.names[slot].chars, literal, kLength) != 0) {
    slot = FindVariableSlot(name);
  }
  if (slot >= 0) {
    const Text255& stored = v.values[slot];
    if (stored.size() == 1 && stored.chars[0] == value) return;
  }
  SetCanonicalVariable(name, Text255(std::string_view(&value, 1)));
}

void RefreshKeyVariables(char key, bool waiting) {
  RuntimeState& s = State();
  StoreKeyVariable("INKEY$", s.inkey_slot, key);
  StoreKeyVariable("KEYPRESSED", s.keypressed_slot, waiting ? '1' : '0');
}

// The opening keyword: at most one handler runs.
bool DispatchOpening(const dialect::Statement& statement, Text255& word) {
  using dialect::StatementId;
  switch (statement.id) {
    case StatementId::kColon:
    case StatementId::kInert:
      return true;
    case StatementId::kRandomize:
      RunRandomize();
      return true;
    case StatementId::kRun:
      return RunRun(word);
    case StatementId::kBreak:
      return RunBreak(word);
    case StatementId::kOpen:
      return RunOpen(word);
    case StatementId::kClose:
      return RunClose(word);
    case StatementId::kRead:
      return RunRead(word);
    case StatementId::kWrite:
      return RunWrite(word);
    case StatementId::kShell:
      return RunShell(word);
    case StatementId::kCls:
      return RunCls(word);
    case StatementId::kInk:
      return RunInk(word);
    case StatementId::kPaper:
      return RunPaper(word);
    case StatementId::kDim:
      return RunDim(word);
    case StatementId::kPrint:
      return RunPrint(word);
    case StatementId::kLet:
      return RunLet(word);
    case StatementId::kInput:
      return RunInput(word);
    case StatementId::kIf:
      return RunIf(word);
    case StatementId::kScreen:
      return RunScreen(word);
    case StatementId::kBeep:
      return RunBeep(word);
    case StatementId::kLine:
      return RunLine(word);
    default:
      return true;
  }
}

// The closing keywords, each tested against the word as the previous
// handler left it, in their stage order: a closing keyword reached after a
// later stage has run is not acted on.
bool DispatchClosing(Text255& word) {
  using dialect::StatementId;
  int stage = 0;
  for (;;) {
    const dialect::Statement* s = dialect::FindStatement(word.view());
    if (s == nullptr || s->group != dialect::Group::kClosing || s->stage < stage) return true;
    stage = s->stage + 1;
    bool ok = true;
    switch (s->id) {
      case StatementId::kRectangle:
        ok = RunRectangle(word);
        break;
      case StatementId::kCircle:
        ok = RunCircle(word);
        break;
      case StatementId::kPoint:
        ok = RunPoint(word);
        break;
      case StatementId::kGotoXY:
        ok = RunGotoXY(word);
        break;
      default:
        RunStop();
        break;
    }
    if (!ok) return false;
  }
}

}  // namespace

// ---- Start-up --------------------------------------------------------------------------

void InitRuntime() {
  // Registered on every start: the end of a run carries out its actions and
  // forgets them, so a second run in the same process (a test, a second
  // machine) needs its own. Registering twice within one run is harmless
  // (AtProgramEnd keeps one of each).
  dos::AtProgramEnd(&CloseOpenChannels);
  State().error = StatementErrorState{};
  State().console.display_mode = 1;
  ResetChannels();
  ResetVariables();
  State().console.paper_colour = 0;
  State().console.ink_colour = 7;
  State().console.output_column = 1;
  State().console.output_row = 1;
  State().scan = ScanState{};
  State().edit_escape = 0;
  State().nesting_depth = 0;
  console::TextMode();
  console::TextBackground(State().console.paper_colour);
  console::TextColor(State().console.ink_colour);
  console::ClrScr();
  console::GotoXY(1, 1);
  for (const dialect::Name& n : dialect::kNames) {
    if (n.kind == dialect::NameKind::kVariable) SetCanonicalVariable(n.name, Text255(n.value));
  }
}

void SaveScreen() {
  console::CopyTextOut(State().snapshot.image);
  State().snapshot.cursor_column = static_cast<std::uint16_t>(console::WhereX());
  State().snapshot.cursor_row = static_cast<std::uint16_t>(console::WhereY());
}

void RestoreScreen() {
  console::TextMode();
  console::CopyTextIn(State().snapshot.image);
  console::GotoXY(State().snapshot.cursor_column, State().snapshot.cursor_row);
}

// ---- Errors and words --------------------------------------------------------------

void FailStatement(std::string_view message) {
  State().error.flag = 1;
  State().error.text = Text255(message);
  if (State().on_statement_error != nullptr) State().on_statement_error(State().error.text.view());
}

// 1-based position of the first "[", ",", ":" or ";" in t, or 0. Eight
// characters at a time: most statements have none, and every statement
// (a branch of IF too) is prepared before it runs.
int FirstMark(const Text255& t) {
  for (int k = 0; k < t.size(); k += 8) {
    std::uint64_t x = 0;  // the bytes past the end stay 0, which is no mark
    if (k + 8 <= t.size()) {
      x = blocks::Load(t.chars + k);
    } else {
      for (int i = t.size() - 1; i >= k; --i) x = (x << 8) | static_cast<std::uint8_t>(t.chars[i]);
    }
    const std::uint64_t marks = blocks::BytesEqual(x, ',') | blocks::BytesEqual(x, ':') |
                                blocks::BytesEqual(x, ';') | blocks::BytesEqual(x, '[');
    if (marks != 0) return k + blocks::FirstMarked(marks) + 1;
  }
  return 0;
}

Text255 NormaliseStatement(const Text255& text) {
  Text255 t = eval::UpperCaseOutsideQuotes(text);
  const int first_mark = FirstMark(t);
  if (first_mark == 0) return t;
  if (t.size() + 2 * (t.size() - first_mark + 1) <= Text255::kCapacity) {
    // Nothing can be cut at the capacity: one pass from the first mark on
    // gives what the edits below give.
    Text255 out = t.Copy(1, first_mark - 1);
    for (int i = first_mark - 1; i < t.size(); ++i) {
      const char c = t.chars[i];
      if (c == '[') {
        while (!out.empty() && out.chars[out.length - 1] == ' ') --out.length;
        out.Append(c);
      } else if (c == ',' || c == ':' || c == ';') {
        out.Append(' ').Append(c).Append(' ');
      } else {
        out.Append(c);
      }
    }
    return out;
  }
  // A long statement: each edit in turn, cut at the capacity as it goes.
  int i = first_mark;
  while (i <= t.size()) {
    const char c = t.At(i);
    if (c == '[') {
      while (i > 1 && t.At(i - 1) == ' ') {
        t.Delete(i - 1, 1);
        --i;
      }
      ++i;
    } else if (c == ',' || c == ':' || c == ';') {
      t.Insert(" ", i);
      t.Insert(" ", i + 2);
      i += 3;
    } else {
      ++i;
    }
  }
  return t;
}

// Words are read from the statement as NormaliseStatement left it, upper
// case outside quotes; a word ends only at a space outside quotes, so every
// word starts outside quotes and a text joined from words is upper case
// outside its quotes too: it needs no second case-fold.
void NextWord(Text255& word) {
  ScanState& scan = State().scan;
  const Text255& t = scan.statement_text;
  const char* const s = t.chars;
  const int length = t.size();
  int i = scan.scan_position - 1;  // 0-based from here on
  if (i >= 0 && i < length && IsOneCharWord(s[i])) {
    scan.scan_position = static_cast<std::int16_t>(i + 2);
    word.length = 1;
    word.chars[0] = s[i];
    return;
  }
  if (i < 0) i = 0;
  while (i < length && s[i] == ' ') ++i;
  const int start = i;
  while (i < length && s[i] != ' ') {
    if (s[i] == '"') {
      // A quoted part runs to the closing quote, spaces and all.
      const void* closing = std::memchr(s + i + 1, '"', static_cast<std::size_t>(length - i - 1));
      i = closing == nullptr ? length : static_cast<int>(static_cast<const char*>(closing) - s) + 1;
    } else {
      ++i;
    }
  }
  scan.scan_position = static_cast<std::int16_t>(i + 1);
  word.length = static_cast<std::uint8_t>(i - start);
  MoveChars(word.chars, s + start, static_cast<std::size_t>(i - start));
}

Text255 NextWord() {
  Text255 word;
  NextWord(word);
  return word;
}

bool ExpectWord(const Text255& expected) {
  const Text255 word = NextWord();
  // Without letters the expected word is its own upper-case form, and only
  // the same word upper-cases to it (the usual "=" of LET).
  const bool letters = std::any_of(expected.chars, expected.chars + expected.size(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (!letters && word == expected) return true;
  const Text255 want = eval::UpperCaseOutsideQuotes(expected);
  if (letters && eval::UpperCaseOutsideQuotes(word) == want) return true;
  Text255 message = want;
  message.Append(" expected.");
  FailStatement(message.view());
  return false;
}

Text255 JoinWordsUntil(Text255& word, std::string_view stop) {
  Text255 joined;
  for (;;) {
    NextWord(word);
    if (word.empty() || word == stop) return joined;
    joined.Append(word);
  }
}

Text255 JoinRemainingWords(Text255& word) {
  Text255 joined;
  do {
    NextWord(word);
    joined.Append(word);
  } while (!word.empty());
  return joined;
}

eval::Real48 EvaluateArgument(const Text255& text) {
  return eval::EvaluateNumeric(SubstituteVariables(text));
}

std::int32_t RoundArgument(const Text255& text) {
  return eval::RoundToInt32(EvaluateArgument(text));
}

// ---- Executor --------------------------------------------------------------------------

namespace {

// Before every word: the output position, one waiting key (piped keys are
// not waiting until the program reads or pauses), INKEY$ and KEYPRESSED.
void PollKeyboard(char& key) {
  State().console.output_column = static_cast<std::int16_t>(console::WhereX());
  State().console.output_row = static_cast<std::int16_t>(console::WhereY());
  const bool waiting = console::KeyPressed();
  if (waiting) key = static_cast<char>(console::ReadKey());
  RefreshKeyVariables(key, waiting);
}

}  // namespace

void ExecuteStatement(const Text255& text) {
  if (State().nesting_depth >= kMaxNestingDepth) {
    FailStatement(kNestingMessage);
    return;
  }
  const NestingScope scope;
  State().scan.statement_text = NormaliseStatement(text);
  State().scan.scan_position = 1;
  // INKEY$ holds NUL until this call has read a key.
  char key = '\0';
  Text255 word = NextWord();
  while (!word.empty()) {
    PollKeyboard(key);
    const dialect::Statement* s = dialect::FindStatement(word.view());
    if (s != nullptr && s->group == dialect::Group::kOpening && !DispatchOpening(*s, word)) return;
    if (!DispatchClosing(word)) return;
    NextWord(word);
  }
}

// ---- Control statements ----------------------------------------------------------------

bool RunIf(Text255& word) {
  Text255 condition;
  do {
    NextWord(word);
    condition.Append(word);
  } while (!word.empty() && word != "THEN");
  if (word.empty()) {
    FailStatement("THEN expected in IF construction");
    return false;
  }
  if (const int at = condition.Find("THEN"); at > 0) condition = condition.Copy(1, at - 1);

  Text255 then_text;
  do {
    NextWord(word);
    then_text.Append(word).Append(' ');
  } while (!word.empty() && word != "ELSE");
  Text255 else_text;
  if (word == "ELSE") {
    if (const int at = then_text.Find("ELSE"); at > 0) then_text = then_text.Copy(1, at - 1);
    do {
      NextWord(word);
      else_text.Append(word).Append(' ');
    } while (!word.empty());
  }

  // Joined from words: upper case outside quotes already (see NextWord).
  const Text255 rewritten = SubstituteVariables(WithoutSpaces(condition));
  static constexpr std::string_view kOperators[] = {">=", "<=", "<>", "=", ">", "<"};
  int which = -1;
  int at = 0;
  for (int i = 0; i < 6; ++i) {
    at = rewritten.Find(kOperators[i]);
    if (at > 0) {
      which = i;
      break;
    }
  }
  if (which < 0) return true;
  const Text255 left = rewritten.Copy(1, at - 1);
  const Text255 right = rewritten.From(at + static_cast<int>(kOperators[which].size()));

  int order = 0;  // <0, 0, >0 as left compares with right
  if (IsTextExpression(left)) {
    const Text255 a = eval::EvaluateText(left);
    const Text255 b = eval::EvaluateText(right);
    const int c = a.view().compare(b.view());
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  } else {
    const eval::Real48 b = eval::EvaluateNumeric(right);
    const eval::Real48 a = eval::EvaluateNumeric(left);
    order = a < b ? -1 : (b < a ? 1 : 0);
  }
  bool holds = false;
  switch (which) {
    case 0:
      holds = order >= 0;
      break;
    case 1:
      holds = order <= 0;
      break;
    case 2:
      holds = order != 0;
      break;
    case 3:
      holds = order == 0;
      break;
    case 4:
      holds = order > 0;
      break;
    default:
      holds = order < 0;
      break;
  }
  if (holds) {
    ExecuteStatement(then_text);
  } else if (!else_text.empty()) {
    ExecuteStatement(else_text);
  }
  return true;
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

bool RunLet(Text255& word) {
  NextWord(word);
  Text255 target = word;
  if (const int open = target.Find('['); open > 0) {
    Text255 normalised = target.Copy(1, open - 1);
    normalised.Append(NormaliseIndex(target.From(open)));
    target = normalised;
  }
  if (!ExpectWord("=")) return false;
  target = WithoutSpaces(eval::UpperCaseOutsideQuotes(target));
  Text255 e = JoinRemainingWords(word);

  if (const int at = e.Find("EVAL"); at > 0) {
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
  const Text255 rewritten = SubstituteVariables(e);  // words: upper case already
  if (!target.Contains('$')) {
    // target is without spaces and upper case already, as SetVariable makes it.
    SetCanonicalVariable(target.view(), eval::StoredNumberForm(eval::EvaluateNumeric(rewritten)));
  } else {
    SetCanonicalVariable(target.view(), eval::EvaluateText(rewritten));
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
