// The control statements: IF, RUN, BREAK/EXIT, the ignored FOR family, and
// STOP/END with the screen snapshot.
#include "platform/console/console.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

using ControlTest = RuntimeTest;

TEST_F(ControlTest, IfChoosesThenOrElse) {
  const struct {
    const char* setup;
    const char* statement;
    const char* row1;  // what the statement printed ("" for nothing)
  } cases[] = {
      {"LET A = 3", "IF A >= 3 THEN PRINT 1 ELSE PRINT 2", "      1"},
      {"LET A = 2", "IF A >= 3 THEN PRINT 1 ELSE PRINT 2", "      2"},
      {"LET A$ = \"Y\"", "IF A$ <> \"X\" THEN PRINT 1", "      1"},
      {"LET A$ = \"X\"", "IF A$ <> \"X\" THEN PRINT 1", ""},
      {"", "IF X THEN PRINT 1", ""},  // no operator: neither text runs
      {"", "IF 1 = 2 THEN PRINT 1", ""},
      {"", "if 1 <> 2 then print 1", "      1"},
      {"", "IF 2 < 1 THEN PRINT 1 ELSE PRINT 3", "      3"},
      {"", "IF 1 <= 1 THEN PRINT 4", "      4"},
      // Texts compare by character codes; a beginning is the smaller.
      {"", "IF \"AB\" < \"ABC\" THEN PRINT 1 ELSE PRINT 2", "      1"},
      {"", "IF \"b\" > \"a\" THEN PRINT 1 ELSE PRINT 2", "      1"},
      // Blanks inside quoted texts of the condition are removed.
      {"", "IF \"A B\" = \"AB\" THEN PRINT 1 ELSE PRINT 2", "      1"},
      // An operator inside a quoted text splits there.
      {"", "IF \"A=B\" = \"A=B\" THEN PRINT 1 ELSE PRINT 2", "      2"},
      // The THEN text is cut at its first ELSE, quoted or not.
      {"", "IF 1 = 1 THEN PRINT \"Q ELSE B\" ELSE PRINT 2", "Q"},
      // ... and the condition at its first THEN.
      {"LET A$ = \"THEN\"", "IF A$ = \"THEN\" THEN PRINT 1 ELSE PRINT 2", "      2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    console::ClrScr();
    Exec(c.setup);
    Exec(c.statement);
    EXPECT_EQ(Row(1), c.row1);
    EXPECT_FALSE(Failed());
  }
}

TEST_F(ControlTest, IfWithoutThenFails) {
  Exec("IF 1 = 1 PRINT 1");
  EXPECT_TRUE(Failed());
  EXPECT_EQ(Error(), "THEN expected in IF construction");
  EXPECT_EQ(Row(1), "");
}

TEST_F(ControlTest, RunExecutesTheStatementInAVariable) {
  Exec("LET A$ = \"PRINT 5\"");
  Exec("RUN A$");
  EXPECT_EQ(Row(1), "      5");
  Exec("RUN \"PRINT 6\"");  // a literal is a name that does not exist
  Exec("RUN X");            // not a text expression: nothing
  EXPECT_EQ(Row(2), "");
}

TEST_F(ControlTest, OuterStatementGoesOnWithWhatAFailedNestedOneLeft) {
  Exec("LET A$ = \"LET Q 5 PRINT 3\"");
  Exec("RUN A$");
  EXPECT_EQ(Error(), "= expected.");
  EXPECT_EQ(Row(1), "      3");
}

TEST_F(ControlTest, BreakSetsTheQuitElementOfRepindex) {
  Exec("BREAK");
  EXPECT_EQ(Var("QUIT[0]"), "1");
  Exec("DIM QUIT[5]");
  Exec("LET REPINDEX = 3");
  Exec("EXIT PRINT 1");            // reads no words: PRINT 1 still runs
  EXPECT_EQ(Var("QUIT[3]"), "1");  // the index is normalised like LET's
  EXPECT_EQ(Row(1), "      1");
}

TEST_F(ControlTest, ForFamilyDoesNothing) {
  Exec("FOR I = 1 TO 10");
  Exec("NEXT I");
  Exec("GOSUB 100");
  Exec("RETURN");
  EXPECT_EQ(Var("I"), "0");
  EXPECT_FALSE(Failed());
}

TEST_F(ControlTest, StopAndEndRestoreTheSnapshot) {
  for (const char* statement : {"STOP", "END", "IF 1 = 1 THEN END", "end print 1"}) {
    SCOPED_TRACE(statement);
    console::ClrScr();
    console::Write("before");
    console::GotoXY(3, 4);
    SaveScreen();
    console::ClrScr();
    console::Write("after");
    EXPECT_EQ(Exec(statement), 0);
    EXPECT_EQ(Row(1), "before");
    EXPECT_EQ(Row(2), "");
    EXPECT_EQ(console::WhereX(), 3);
    EXPECT_EQ(console::WhereY(), 4);
  }
}

}  // namespace
}  // namespace vorna::runtime
