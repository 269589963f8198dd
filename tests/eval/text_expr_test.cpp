// String expressions (basrun build) and their two argument messages.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vorna::eval
