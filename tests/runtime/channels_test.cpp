// The file channels: OPEN, CLOSE, READ and WRITE, their messages and the
// line formats.
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

using ChannelsTest = RuntimeTest;

TEST_F(ChannelsTest, ReadsTheHandOffFile) {
  WriteFile("CANVAS.DAT", "12\r\n5\r\n");
  Exec("OPEN \"canvas.dat\" FOR INPUT AS 1");  // names are case-blind
  EXPECT_EQ(State().channels[1].state, 'R');
  Exec("READ 1 , X");
  Exec("READ 1 , Y");
  Exec("CLOSE 1");
  EXPECT_EQ(State().channels[1].state, 'C');
  EXPECT_EQ(Var("X"), Number(12));
  EXPECT_EQ(Var("Y"), Number(5));
  EXPECT_FALSE(Failed());
}

TEST_F(ChannelsTest, NumbersSkipEmptyLinesTextsDoNot) {
  WriteFile("data.txt", "\r\n 7.5 and more\r\n\r\nabc def\r\n-2.5000000000E-01\r\n");
  Exec("OPEN \"data.txt\" FOR INPUT AS 0");
  Exec("READ 0 , A");
  EXPECT_EQ(Var("A"), Number(7.5));
  Exec("READ 0 , T$");
  EXPECT_EQ(Var("T$"), "");
  Exec("READ 0 , U$");
  EXPECT_EQ(Var("U$"), "abc def");
  Exec("READ 0 , B");
  EXPECT_EQ(Var("B"), Number(-0.25));
  for (int i = 0; i < 2; ++i) {  // at the end, every time
    Exec("READ 0 , C");
    Exec("READ 0 , V$");
    EXPECT_EQ(Var("C"), Number(0));
    EXPECT_EQ(Var("V$"), "");
  }
}

TEST_F(ChannelsTest, WriteLines) {
  Exec("LET N = 5");
  Exec("LET M = -0.25");
  Exec("LET S$ = \"Hello, world\"");
  Exec("LET F$ = \"out.txt\"");
  Exec("OPEN F$ FOR OUTPUT AS 47");
  Exec("WRITE 47 , N");
  Exec("WRITE 47 , M");
  Exec("WRITE 47 , NEVER");
  Exec("WRITE 47 , S$");
  Exec("WRITE 47 , A+1");  // a name, not an expression: never stored
  Exec("CLOSE 47");
  EXPECT_FALSE(Failed());
  EXPECT_EQ(ReadFile("out.txt"),
            " 5.0000000000E+00\r\n-2.5000000000E-01\r\n 0.0000000000E+00\r\n"
            "Hello ,  world\r\n 0.0000000000E+00\r\n");  // the comma spaced out
}

TEST_F(ChannelsTest, AnyModeButInputCreatesAnew) {
  WriteFile("f.txt", "old contents\r\n");
  Exec("OPEN \"f.txt\" FOR APPEND AS 2");
  EXPECT_EQ(State().channels[2].state, 'W');
  Exec("CLOSE 2");
  EXPECT_EQ(ReadFile("f.txt"), "");
}

TEST_F(ChannelsTest, MissingFileShowsTheOnlyVisibleMessage) {
  Exec("OPEN \"missing.dat\" FOR INPUT AS 1");
  EXPECT_EQ(Row(1), "Error opening file");
  EXPECT_EQ(State().channels[1].state, 'C');
  EXPECT_FALSE(Failed());
  Exec("READ 1 , X");
  EXPECT_EQ(Error(), "File with number 1 not open for reading");
}

TEST_F(ChannelsTest, OpenOnAnOpenChannelKeepsTheFile) {
  WriteFile("a.txt", "1\r\n2\r\n");
  Exec("OPEN \"a.txt\" FOR INPUT AS 4");
  Exec("OPEN \"b.txt\" FOR OUTPUT AS 4");
  EXPECT_EQ(Error(), "file b.txt already open for reading");
  Exec("READ 4 , X");
  EXPECT_EQ(Var("X"), Number(1));
  Exec("OPEN \"c.txt\" FOR OUTPUT AS 5");
  Exec("OPEN \"d.txt\" FOR INPUT AS 5");
  EXPECT_EQ(Error(), "file d.txt already open for writing");
}

TEST_F(ChannelsTest, CloseOfAClosedChannelDoesNothing) {
  Exec("CLOSE 9");
  Exec("CLOSE 9");
  EXPECT_FALSE(Failed());
  EXPECT_EQ(Row(1), "");
}

TEST_F(ChannelsTest, Messages) {
  const struct {
    const char* statement;
    const char* message;
  } cases[] = {
      {"OPEN \"x.txt\" AS 1", "FOR INPUT or FOR OUTPUT expected in file open statement"},
      {"OPEN \"x.txt\" FOR OUTPUT 1", "Error: open file as what number (  0 ---> 47  )?"},
      {"OPEN \"x.txt\" FOR OUTPUT AS 48",
       "File number for opening files must be in the range 0 ---> 47"},
      {"OPEN \"x.txt\" FOR OUTPUT AS -1",
       "File number for opening files must be in the range 0 ---> 47"},
      {"OPEN \"x.txt\" FOR OUTPUT AS 1E20",
       "File number for opening files must be in the range 0 ---> 47"},
      {"OPEN \"x.txt\" FOR OUTPUT AS 47.5",
       "File number for opening files must be in the range 0 ---> 47"},
      {"CLOSE 48", "File number for closing files must be in the range 0 ---> 47"},
      {"READ -1 , X", "File number for reading a file must be in the range 0 ---> 47"},
      {"WRITE 99 , X", "File number for writing to a file must be in the range 0 ---> 47"},
      {"WRITE 3 , X", "File with number 3 not open for writing to"},
      {"READ 3 , X", "File with number 3 not open for reading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    State().error = StatementErrorState{};
    Exec(c.statement);
    EXPECT_TRUE(Failed());
    EXPECT_EQ(Error(), c.message);
  }
}

TEST_F(ChannelsTest, ChannelNumbersRoundAndSeeNoVariables) {
  Exec("OPEN \"x.txt\" FOR OUTPUT AS 47.4");
  EXPECT_EQ(State().channels[47].state, 'W');
  Exec("LET N = 5");
  Exec("OPEN \"y.txt\" FOR OUTPUT AS N");  // N is not rewritten: channel 0
  EXPECT_EQ(State().channels[0].state, 'W');
  EXPECT_EQ(State().channels[5].state, 'C');
}

// A channel of one or two digits is read at once; the evaluator's long way
// gives the same channels and messages.
TEST_F(ChannelsTest, ChannelDigitsReadAsTheEvaluatorReadsThem) {
  for (const char* channel : {"0", "7", "07", "00", "47", "48", "99", "4 7", "+7", "7.0"}) {
    std::string outcome[2];
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(std::string(channel) + (fast ? " fast" : " long way"));
      eval::Eval().fast_paths = fast;
      State().error = StatementErrorState{};
      eval::Eval().expression_ok = false;
      Exec(std::string("OPEN \"c.txt\" FOR OUTPUT AS ") + channel);
      Exec(std::string("WRITE ") + channel + " , X");
      Exec(std::string("CLOSE ") + channel);
      outcome[fast ? 0 : 1] = Error() + (eval::Eval().expression_ok ? " ok" : " faulty");
      EXPECT_EQ(State().channels[7].state, 'C');
    }
    eval::Eval().fast_paths = true;
    EXPECT_EQ(outcome[0], outcome[1]) << channel;
  }
  EXPECT_EQ(ReadFile("c.txt"), " 0.0000000000E+00\r\n");
}

TEST_F(ChannelsTest, ReadNameIsTakenLiterally) {
  WriteFile("a.txt", "1\r\n2\r\n");
  Exec("OPEN \"a.txt\" FOR INPUT AS 1");
  Exec("LET I = 2");
  Exec("READ 1 , A[I]");
  EXPECT_EQ(Var("A[I]"), Number(1));
  EXPECT_EQ(Var("A[2]"), "0");
}

TEST_F(ChannelsTest, OpenChannelsAreFlushedAtTheEnd) {
  Exec("LET N = 1");
  Exec("OPEN \"end.txt\" FOR OUTPUT AS 6");
  Exec("WRITE 6 , N");
  EXPECT_EQ(ReadFile("end.txt"), "");  // still in the 128-byte buffer
  CloseOpenChannels();
  EXPECT_EQ(ReadFile("end.txt"), " 1.0000000000E+00\r\n");
  EXPECT_EQ(State().channels[6].state, 'C');
}

}  // namespace
}  // namespace vorna::runtime
