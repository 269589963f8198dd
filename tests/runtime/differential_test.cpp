// The evaluator's shortcuts against the exact text path: every list runs
// twice on a fresh runtime, eval::Eval().fast_paths on and then off, and
// the two runs must leave the same text and graphics screen, cursor,
// variables, statement error, messages and trace, exit status and files
// (tests/support/list_differential.h). Random lists by seed
// (a failure names the seed; `random_list SEED > l.bas` writes the list for
// `vorna run`), and fixed lists for the spots where a shortcut is likeliest
// to part from the text rewriting.
#include <cstdint>
#include <string>

#include "tests/runtime/runtime_fixture.h"
#include "tests/support/list_differential.h"
#include "tests/support/random_lists.h"

namespace vorna::runtime {
namespace {

using testing::FirstDifference;
using testing::RunListOnce;

// Enough lists to meet every kind of statement many times over in a few
// seconds of a RelWithDebInfo build.
constexpr std::uint64_t kRandomLists = 4000;
// After this many differing lists the rest are not reported.
constexpr int kMaxReported = 5;

class DifferentialTest : public RuntimeTest {
 protected:
  // The first difference of `list` run both ways; empty when none.
  std::string Differs(const std::string& list) const {
    const std::string where = dir() + "/run";
    const testing::ListOutcome fast = RunListOnce(list, true, where);
    const testing::ListOutcome exact = RunListOnce(list, false, where);
    // A list refused for a line over 255 characters runs nothing either way.
    if (!fast.parsed) return "the list was refused: a line is over 255 characters";
    return FirstDifference(fast, exact);
  }
};

TEST_F(DifferentialTest, RandomListsRunTheSameWithAndWithoutShortcuts) {
  int reported = 0;
  for (std::uint64_t seed = 1; seed <= kRandomLists && reported < kMaxReported; ++seed) {
    const std::string list = testing::RandomList(seed);
    const std::string difference = Differs(list);
    if (!difference.empty()) {
      ++reported;
      ADD_FAILURE() << "list " << seed << " differs (replay: random_list " << seed
                    << "): " << difference << "\n--- list " << seed << "\n"
                    << list << "---";
    }
  }
}

// The runs are compared on what they left: a list whose outcome is known
// shows that each part is kept (a harness that kept nothing would find no
// difference ever).
TEST_F(DifferentialTest, OutcomeKeepsWhatTheRunLeft) {
  const testing::ListOutcome o = RunListOnce(
      "LET V1 = 2\nLET A$ = \"x\"\nOPEN \"f1.txt\" FOR OUTPUT AS 1\nWRITE 1 , V1\n"
      "PRINT V1 ; A$\nCLOSE 99\nPRINT 1/0\nPRINT 3\n",
      false, dir() + "/run");
  EXPECT_EQ(o.status, 200);
  EXPECT_NE(o.run_error_line.find("list:7: runtime error 200"), std::string::npos)
      << o.run_error_line;
  EXPECT_EQ(o.screen[12], '2');
  EXPECT_EQ(o.screen[16], 'x');
  ASSERT_FALSE(o.variables.empty());
  EXPECT_EQ(o.variables.back().first, "A$");
  EXPECT_EQ(o.error_flag, 1);
  EXPECT_EQ(o.error_text, "File number for closing files must be in the range 0 ---> 47");
  ASSERT_EQ(o.files.size(), 1U);
  EXPECT_EQ(o.files[0].first, "f1.txt");
  EXPECT_EQ(o.files[0].second, Number(2) + "\r\n");
  EXPECT_FALSE(o.events.empty());
  EXPECT_TRUE(o.frame.empty());
  // And two runs that do differ are told apart.
  const testing::ListOutcome other = RunListOnce("LET V1 = 3\n", false, dir() + "/run");
  EXPECT_FALSE(FirstDifference(o, other).empty());

  const testing::ListOutcome drawn =
      RunListOnce("SCREEN VGAHI\nINK 14\nLINE 0 , 0 , 639 , 0\n", false, dir() + "/run");
  ASSERT_EQ(drawn.frame.size(), 640U * 480U);
  EXPECT_EQ(drawn.frame[5], 14);
  EXPECT_EQ(drawn.frame[640 + 5], 0);
}

// Lists for the spots where a shortcut is likeliest to go its own way.
TEST_F(DifferentialTest, FixedListsRunTheSameWithAndWithoutShortcuts) {
  const struct {
    const char* what;
    const char* list;
  } cases[] = {
      {"sign runs",
       "LET V1 = 4\nLET A = 3--V1\nLET B = -+2\nLET C = - -V1\nLET D = 2*-V1\nLET E = -2^2\n"
       "LET F = +-+-3\nLET G = 3---V1\nPRINT A ; B ; C ; D ; E\nPRINT F ; G\n"},
      {"number forms",
       "LET A = 1\nLET B = 1.5\nLET C = .5\nLET D = 5.\nLET E = 1E3\nLET F = 2.5E-3\n"
       "LET G = 123456789012\nLET H = 1E-38\nLET I = 1.7E38\nLET J = 007\nLET K = 1e+2\n"
       "LET L = 0.000000001\nLET M = 1.2500000000E+01\nLET N = 1.2.3\nLET O = 2.9E-39\n"
       "PRINT A ; B ; C ; D ; E\nPRINT F ; G ; H ; I ; J\nPRINT K ; L ; M ; N ; O\n"},
      {"names that hold other names",
       "LET V1 = 1\nLET V12 = 12\nLET V1X = 100\nLET V = 7\nLET W = V1+V12*V1X-V\n"
       "LET W2 = V12V1\nLET W3 = V1V1\nPRINT W ; W2 ; W3 ; V1X ; V12\n"},
      {"names in quoted texts",
       "LET V1 = 5\nLET A$ = \"V1 IS\"\nLET B$ = \"v1 is\"\nPRINT \"V1 IS\" ; V1 ; A$ ; B$\n"
       "IF \"V1\" = \" 5.0000000000E+00\" THEN PRINT \"same\" ELSE PRINT \"not\"\n"},
      {"names at the 22-character limit",
       "LET ABCDEFGHIJKLMNOPQRSTUV = 1\nLET ABCDEFGHIJKLMNOPQRSTUVW = 2\n"
       "LET ABCDEFGHIJKLMNOPQRSTU = 3\nLET X = ABCDEFGHIJKLMNOPQRSTUV + "
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
       "PRINT X ; ABCDEFGHIJKLMNOPQRSTUVW ; ABCDEFGHIJKLMNOPQRSTU\n"},
      {"never stored names stop the expression",
       "LET A = 2*Y\nLET B = Y+1\nLET C = COUNT + 1\nLET COUNT = COUNT + 1\nPRINT A ; B ; C ; "
       "COUNT\n"},
      {"statements at and past the cut",
       // 14 values of 17 characters put in stay within 255 characters, 15
       // and more are cut; U's line is 255 characters; the commas spaced
       // out push the PRINT over 255.
       "LET V = 1\nLET V1 = 2\nLET X = V+V+V+V+V+V+V+V+V+V+V+V+V+V\n"
       "LET Y = V+V+V+V+V+V+V+V+V+V+V+V+V+V+V\n"
       "LET Z = V1*V1*V1*V1*V1*V1*V1*V1*V1*V1*V1*V1*V1*V1*V1*V1\n"
       "LET W = V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V\n"
       "PRINT X ; Y ; Z ; W\n"
       "IF V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V+V = V1*V1*V1 THEN PRINT \"cut\" ELSE PRINT \"whole\"\n"
       "LET U = 1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+"
       "1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+"
       "1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1\n"
       "PRINT \"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,"
       "p,q,r,s,t,u,v,w,x,y,z,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,a,b,c,d\" ; V1\n"
       "PRINT U\n"},
      {"arrays",
       "DIM A[5]\nLET V1 = 2\nLET A[2] = 7\nLET A[V1+1] = 8\nLET A[-1] = 9\nLET A[2.5] = 10\n"
       "LET X = A[V1]+A[3]*A[V1+1]\nPRINT X ; A[2] ; A[-1] ; A[0] ; A[9]\nDIM T$[2]\n"
       "LET T$[1] = \"one\"\nPRINT T$[1] ; T$[2]\n"},
      {"EVAL",
       "LET V1 = 3\nLET X = EVAL \"2*3\"\nLET Y = EVAL \"V1*V1\"\nLET E$ = \"1+2\"\n"
       "LET Z = EVAL E$\nLET W = EVAL \"2*\"\nPRINT X ; Y ; Z ; W\n"},
      {"text functions",
       "LET A$ = \"HELLO\"\nLET B$ = LEFT$(A$,2)\nLET C$ = RIGHT$(\"HELLO\",2)\n"
       "LET D$ = MID$(\"HELLO\",2,3)\nLET E$ = CHR$(65)\nLET F$ = CONCAT$(\"AB\",\"CD\")\n"
       "LET G$ = UCASE$(\"abc\")\nLET H$ = LCASE$(\"ABC\")\nLET I$ = hello\nLET N = "
       "LEN(A$)+ASC(A$)\n"
       "PRINT B$ ; C$ ; D$ ; E$ ; F$\nPRINT G$ ; H$ ; I$ ; N\nLET J$ = LEFT$ \"ABC\",2\n"
       "LET K$ = LEFT$(\"ABC\" 2)\n"},
      // The text shortcut (runtime/text_shortcut.cpp) and the spots where
      // it must leave a call to the text path: names stored that are words
      // of the call (the function's name, a word of the quoted text, the
      // digits), a word of a stored name's shape, long words, an element
      // name, a name only the slow search finds, "[", ",", ")" and "$" in
      // the quoted text, five digits.
      {"text calls on quoted texts",
       "LET S$ = LEFT$(\"HELLO WORLD\", 5)\nLET T$ = RIGHT$(\"HELLO WORLD\" , 0005)\n"
       "LET U$ = MID$(\"HELLO WORLD\",7,9999)\nLET W$ = LEFT$(\"HELLO\",0)\n"
       "LET X$ = MID$(\"HELLO\",0,2)\nLET Y$ = RIGHT$(\"HI\",9)\nLET Z$ = LEFT$(\"\",3)\n"
       "LET A$ = left$(\"mixed Case\",4)\nLET B$ = LEFT$(\"HELLO\",70000)\n"
       "LET C$ = MID$(\"HELLO\",2)\nLET D$ = LEFT$(\"a,b\",2)\nLET E$ = LEFT$(\"a)b\",2)\n"
       "LET F$ = LEFT$(\"x$y\",2)\nLET G$ = MID$(\"(ABC)\",2,3)\n"
       "PRINT S$ ; T$ ; U$ ; W$ ; X$\nPRINT Y$ ; Z$ ; A$ ; B$ ; C$\nPRINT D$ ; E$ ; F$ ; G$\n"},
      {"text calls on quoted texts that hold stored names",
       "LET HELLO = 5\nLET S$ = LEFT$(\"HELLO WORLD\",5)\nLET LIGHT = 1\n"
       "LET T$ = LEFT$(\"LXGHT LIGHT\",20)\nLET ABCDEFGHIJKLMNOPQRSTUV = 1\n"
       "LET U$ = LEFT$(\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\",30)\nLET V$ = LEFT$(\"(RED)\",9)\n"
       "LET 5 = 7\nLET W$ = LEFT$(\"ABCDEFGHIJ\",5)\nLET X$ = MID$(\"ABCDEFGHIJ\",2,3)\n"
       "PRINT S$ ; T$ ; U$ ; V$ ; W$ ; X$\n"},
      {"text calls when a function's name is stored",
       "LET LEFT$ = \"Q\"\nLET S$ = LEFT$(\"HELLO\",2)\nLET MID$ = \"M\"\n"
       "LET T$ = MID$(\"HELLO\",2,2)\nLET U$ = RIGHT$(\"HELLO\",2)\nPRINT S$ ; T$ ; U$\n"},
      {"text calls beside element names and other names",
       "DIM Q[3]\nLET S$ = LEFT$(\"Q[2] here\",6)\nLET T$ = LEFT$(\"HERE\",2)\n"
       "LET A+B = 3\nLET U$ = LEFT$(\"A+B\",3)\nLET V$ = RIGHT$(\"HELLO\",3)\n"
       "PRINT S$ ; T$ ; U$ ; V$\n"},
      {"IF on numbers and texts",
       "LET V1 = 2\nIF V1 = 2 THEN PRINT \"eq\" ELSE PRINT \"ne\"\nIF V1 < 1 THEN PRINT 1 ELSE "
       "PRINT 0\n"
       "IF V1 >= 2 THEN LET X = 1\nIF V1 <> 2 THEN PRINT \"a\" ELSE LET X = 5\n"
       "IF \"ABC\" < \"ABD\" THEN PRINT \"lt\"\nIF V1 > 1 PRINT 9\nIF V1 THEN PRINT 8\n"
       "IF \"B\" <= \"A\" THEN PRINT 1 ELSE PRINT \"B\"\nPRINT X\n"},
      {"IF conditions with several comparison marks",
       "LET V1 = 2\nIF 1<>2 THEN PRINT \"ne\"\nIF V1>=2 THEN PRINT \"ge\"\nIF V1<=1 THEN PRINT 1 "
       "ELSE PRINT \"gt\"\nIF 1=>2 THEN PRINT 1 ELSE PRINT 0\nIF 2=<1 THEN PRINT 1 ELSE PRINT 0\n"
       "IF 1<2>0 THEN PRINT 1 ELSE PRINT 0\nIF V1>V1<V1 THEN PRINT 1 ELSE PRINT 0\n"
       "IF V1=2=2 THEN PRINT 1 ELSE PRINT 0\nIF 3><2 THEN PRINT 1 ELSE PRINT 0\n"},
      {"IF parts in every arrangement",
       "LET V1 = 2\nIF V1 = 2 THEN\nIF V1 = 2 THEN ELSE PRINT 1\nIF V1 = 3 THEN ELSE PRINT 2\n"
       "IF V1 = 3 THEN PRINT 3 ELSE\nIF V1 = 2 THEN PRINT  4 ELSE PRINT 5\n"
       "IF V1 = 3 THEN PRINT 6   ELSE   PRINT 7   \nIF ATHENS = 0 THEN PRINT 8 ELSE PRINT 9\n"
       "LET NELSE = 1\nIF V1 = 2 THEN LET NELSE = 10 ELSE PRINT 11\nPRINT NELSE\n"
       "IF V1 = 2 THEN PRINT THEN ELSE PRINT 12\nIF V1=2 THEN PRINT 13 ELSE ELSE\n"
       "IF V1 = 2 THEN LET A$ = \"X  Y\" ELSE PRINT 14\nPRINT A$\nIF V1 = 2 THENPRINT 15\n"
       "IF V1 = 2 THEN PRINT 16 ELSEPRINT 17\nIF V1 = 2 THEN PRINT 18 , 19\n"},
      {"PRINT forms",
       "PRINT\nPRINT 5 ; 3.14159265 ; 1234.5\nPRINT 1;;3\nPRINT 1 ; 2 ; 3 ; 4 ; 5 ; 6\n"
       "PRINT 123456789012\nPRINT -0.5 ; 1E20 ; 1E-20\nPRINT \"a,b\" ; \"x:y\"\n"},
      {"channels",
       "LET V1 = 42\nLET A$ = \"text\"\nOPEN \"f1.txt\" FOR OUTPUT AS 1\nWRITE 1 , V1\n"
       "WRITE 1 , A$\nCLOSE 1\nOPEN \"f1.txt\" FOR INPUT AS 2\nREAD 2 , X\nREAD 2 , B$\n"
       "READ 2 , C$\nCLOSE 2\nPRINT X ; B$ ; C$\nOPEN \"f2.txt\" FOR OUTPUT AS 48\nREAD 5 , X\n"
       "WRITE 3 , V1\nOPEN \"none.txt\" FOR INPUT AS 4\nCLOSE -1\n"},
      {"lower case and blanks",
       "let v1 = 2\n  LET   V12   =   v1 * 3  \nprint v1 ; v12 ; \"Mixed\"\nLET X = ( 1 + 2 ) * 3\n"
       "PRINT X\n"},
      {"faulty statements",
       "PRNT 1\nX = 7\nLET = 5\nLET V1 5\nLET V1 = 2 +* 3\nLET V2 = (2\nLET V3 = 2)\n"
       "LET V4 = SQR(4)\nLET V5 = ERROR+5\nDIM Q 5\nFOR I = 1 TO 3\nPRINT V1 ; V2 ; V3 ; V4 ; "
       "V5\n"},
      {"operators and functions",
       "LET A = 2^3^2\nLET B = 3!\nLET C = 6&3\nLET D = 6|3\nLET E = 1<2\nLET F = 2PI\n"
       "LET G = NOT(0)\nLET H = SQRT(16)+ABS(-3)+LOG(100)+LN(1)+EXP(0)\nLET I = SIN(0)+COS(0)\n"
       "LET J = RANDOM(10)\nLET K = 1<>2\nPRINT A ; B ; C ; D ; E\nPRINT F ; G ; H ; I ; J\n"},
      {"values not in the stored number form",
       "LET A$ = \"1E3 rest\"\nLET B$ = \" -5 x\"\nOPEN \"f1.txt\" FOR OUTPUT AS 1\nWRITE 1 , A$\n"
       "WRITE 1 , B$\nCLOSE 1\nOPEN \"f1.txt\" FOR INPUT AS 2\nREAD 2 , N\nREAD 2 , M\n"
       "LET X = N*2+M\nLET REPINDEX = 2\nBREAK\nLET Y = QUIT[2]+VGAHI+RED\n"
       "PRINT N ; M ; X ; Y ; FLASHING\n"},
      {"EVAL and RANDOM inside a LET",
       "LET MEDIEVAL = 4\nLET X = MEDIEVAL+1\nLET Y = RANDOM\nLET Z = EVAL \"MEDIEVAL*2\"\n"
       "PRINT X ; Y ; Z ; RANDOM(7) ; RANDOM(7)\n"},
      {"division by zero ends the list", "LET V1 = 1\nPRINT 2\nLET X = V1/(V1-V1)\nPRINT 3\n"},
      // The same ends where the expression is names, numbers and operators only.
      {"division by zero in a LET of names", "LET V1 = 1\nLET Z = 0\nLET X = V1/Z\nPRINT 3\n"},
      {"division by zero in a PRINT of names", "LET V1 = 1\nLET Z = 0\nPRINT 2 ; V1/Z\n"},
      {"division by zero in an IF of names", "LET V1 = 1\nLET Z = 0\nIF V1/Z = 1 THEN PRINT 1\n"},
      {"numbers glued to names and signs",
       "LET V1 = 2\nLET E = 3\nLET A = 1E-V1\nLET B = 2E+E\nLET C = 2E\nLET D = 5E-0*E\n"
       "LET F = 1.2.3+V1\nLET G = .+V1\nLET H = 3--V1*-E\nPRINT A ; B ; C ; D ; F\nPRINT G ; H\n"},
      {"overflow ends the list", "LET V1 = 1E38\nLET X = V1*V1\nPRINT X\n"},
      {"STOP puts the screen back", "PRINT 1\nLET V1 = 2\nSTOP\nPRINT 2\n"},
      {"a statement run from a text",
       "LET R$ = \"PRINT 7\"\nRUN R$\nLET L$ = \"RUN L$\"\nRUN L$\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Differs(c.list), "") << "--- list\n" << c.list << "---";
  }
}

}  // namespace
}  // namespace vorna::runtime
