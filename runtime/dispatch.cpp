// Running a statement: its preparation, then each word looked up in the
// dialect table and handed to its handler (the opening keyword, then the
// closing keywords), with the keyboard refreshed before every word; and the
// statement error that makes the executor return.
#include "platform/console/console.h"
#include "runtime/dialect.h"
#include "runtime/internal.h"
#include "runtime/key_variables.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

// Keeps the nesting count right on every way out, Halt included.
struct NestingScope {
  NestingScope() { ++State().nesting_depth; }
  ~NestingScope() { --State().nesting_depth; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
};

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

void FailStatement(std::string_view message) {
  State().error.flag = 1;
  State().error.text = Text255(message);
  if (State().on_statement_error != nullptr) State().on_statement_error(State().error.text.view());
}

void ExecuteStatement(const Text255& text) {
  if (State().nesting_depth >= kMaxNestingDepth) {
    FailStatement(kNestingMessage);
    return;
  }
  const NestingScope scope;
  NormaliseStatement(text, State().scan.statement_text);
  State().scan.scan_position = 1;
  if (State().on_trace != nullptr) [[unlikely]] {
    State().on_trace(TraceEvent::kStatement, State().scan.statement_text.view(), {});
  }
  // INKEY$ holds NUL until this call has read a key.
  char key = '\0';
  Text255 word;
  FirstWord(word);
  while (!word.empty()) {
    PollKeyboard(key);
    const dialect::Statement* s = dialect::FindStatement(word.view());
    if (s == nullptr) {
      if (State().on_trace != nullptr) [[unlikely]] {
        State().on_trace(TraceEvent::kSkippedWord, word.view(), {});
      }
    } else if (s->group == dialect::Group::kOpening && !DispatchOpening(*s, word)) {
      return;
    }
    if (!DispatchClosing(word)) return;
    // Most handlers read their statement to its end: the word read there
    // is empty, and reading it moves nothing.
    if (State().scan.scan_position > State().scan.statement_text.size()) {
      word.Clear();
    } else {
      NextWord(word);
    }
  }
}

}  // namespace vorna::runtime
