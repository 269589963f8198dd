// String expressions (basrun build) and their two argument messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "eval/eval.h"
#include "platform/console/console.h"
#include "tests/support/machine_fixture.h"

namespace vorna::eval {
namespace {

class TextExprTest : public testing::MachineTest {};

constexpr const char* kBracketMessage = "Error: \"(\" -expected in string expression.";
constexpr const char* kCommaMessage = "Error: \",\" -expected in string expression.";

TEST_F(TextExprTest, LiteralsAndFunctions) {
  struct Row {
    const char* text;
    const char* result;
  };
  const Row rows[] = {
      {"\"Hello\"", "Hello"},
      {"hello", "HELLO"},
      {"", ""},
      {"left$(\"abc\",2)", "ab"},
      {"RIGHT$(\"HELLO\",2)", "LO"},
      {"RIGHT$(\"HI\",5)", "HI"},
      {"MID$(\"HELLO\",2,3)", "ELL"},
      {"MID$(\"HELLO\",2)", "HE"},
      {"MID$(\"HELLO\",9,2)", ""},
      {"MID$(\"HELLO\",-1,2)", "HE"},
      {"LEFT$(\"HELLO\",1+1)", "HE"},
      {"CHR$(65)", "A"},
      {"CHR$(321)", "A"},
      {"CHR$ 66", "B"},
      {"CONCAT$(\"AB\",\"CD\")", "ABCD"},
      {"UCASE$(\"abc\")", "ABC"},
      {"LCASE$(\"ABC\")", "abc"},
      {"\"A\"+\"B\"", "A+B"},
      {"\"COST $5\"", "\"COST $5\""},
      {"X=LEFT$(\"AB\",1) + 1", "A"},  // only the call counts
      {"LEFT$(\"AB", "LEFT$(\"AB"},    // no ")" at all: no argument, "(" message
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(EvaluateText(Text255(r.text)).str(), r.result);
  }
}

TEST_F(TextExprTest, MissingBracketWritesItsMessage) {
  EXPECT_EQ(EvaluateText(Text255("LEFT$\"ABC\",2")).str(), "LEFT$\"ABC\",2");
  EXPECT_EQ(Row(1), kBracketMessage);
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 2);
}

TEST_F(TextExprTest, MissingCommaWritesItsMessage) {
  // Arguments end at the first ")" of the text, so a string may not hold one.
  EXPECT_EQ(EvaluateText(Text255("LEFT$(\"A)B\",1)")).str(), "LEFT$(\"A)B\",1)");
  EXPECT_EQ(Row(1), kCommaMessage);
  EXPECT_EQ(EvaluateText(Text255("mid$(\"x\")")).str(), "MID$(\"x\")");
  EXPECT_EQ(Row(2), kCommaMessage);
}

TEST_F(TextExprTest, UcaseAndLcaseNeedNoComma) {
  EXPECT_EQ(EvaluateText(Text255("UCASE$(\"a1b\")")).str(), "A1B");
  EXPECT_EQ(Row(1), "");
}

// What one evaluation left: the result, the fault flag, the messages given
// and the status a run-time error ended it with (-1: none).
struct TextOutcome {
  std::string result;
  bool ok = true;
  std::string messages;
  int status = -1;
  bool operator==(const TextOutcome&) const = default;
};

std::string* g_messages = nullptr;

TextOutcome EvaluateOneWay(const std::string& text, bool fast) {
  EvalState state;
  state.fast_paths = fast;
  state.expression_ok = false;
  ScopedEval scope(state);
  std::string messages;
  g_messages = &messages;
  Eval().on_message = [](std::string_view m) { g_messages->append(m).append("\n"); };
  TextOutcome out;
  out.status = testing::StatusOf([&] { out.result = EvaluateText(Text255(text)).str(); });
  out.ok = Eval().expression_ok;
  out.messages = messages;
  g_messages = nullptr;
  return out;
}

// The direct steps (Eval().fast_paths) against the text path on texts put
// together from the pieces of string expressions: every function name (in
// either case), brackets, commas and quotes in any order, quoted texts that
// hold names, "$", ")" and lower case, and arguments of every kind.
TEST_F(TextExprTest, DirectStepsGiveWhatTheTextPathGives) {
  const char* const pieces[] = {
      "MID$",
      "LEFT$",
      "RIGHT$",
      "CHR$",
      "CONCAT$",
      "UCASE$",
      "LCASE$",
      "mid$",
      "left$",
      "Right$",
      "chr$",
      "(",
      ")",
      ",",
      "\"",
      "\"HELLO WORLD\"",
      "\"a)b\"",
      "\"x,y\"",
      "\"LEFT$\"",
      "\"MID$(\"",
      "\"$5\"",
      "\"\"",
      "\"hello\"",
      "5",
      "0",
      "12",
      "-1",
      "1+1",
      "99999",
      "70000",
      "2.5",
      " ",
      "X",
      "$",
      "E",
      "3E1",
      "ABC",
      "abc",
      "65",
      "1,2",
      "(\"AB\",",
      "2)",
      "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"",
      "0012",
      "1.",
      "+3",
  };
  constexpr int kPieces = static_cast<int>(std::size(pieces));
  std::uint64_t seed = 12345;
  const auto next = [&seed](int below) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(below));
  };
  int differing = 0;
  for (int round = 0; round < 30000 && differing < 5; ++round) {
    std::string text;
    if (next(3) == 0) {
      const int n = 1 + next(9);
      for (int i = 0; i < n; ++i) text += pieces[next(kPieces)];
    } else {
      // A call put together part by part, now and then with a piece more.
      const auto part = [&](int from, int count) {
        return std::string(next(8) == 0 ? pieces[next(kPieces)] : pieces[from + next(count)]);
      };
      text = part(0, 11) + part(11, 1) + part(15, 8) + part(13, 1) + part(23, 12);
      if (next(2) == 0) text += part(13, 1) + part(23, 12);
      text += part(12, 1);
      if (next(4) == 0)
        text.insert(static_cast<std::size_t>(next(static_cast<int>(text.size()))),
                    pieces[next(kPieces)]);
    }
    const TextOutcome fast = EvaluateOneWay(text, true);
    const TextOutcome exact = EvaluateOneWay(text, false);
    if (!(fast == exact)) {
      ++differing;
      ADD_FAILURE() << "[" << text << "]: direct [" << fast.result << "] ok " << fast.ok
                    << " status " << fast.status << " messages " << fast.messages << "; text path ["
                    << exact.result << "] ok " << exact.ok << " status " << exact.status
                    << " messages " << exact.messages;
    }
  }
}

}  // namespace
}  // namespace vorna::eval
