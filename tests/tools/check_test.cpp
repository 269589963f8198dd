// The checker over whole statement lists: each row is a program and the
// exact findings it must give (LINE:COLUMN: message), so a finding that goes
// missing, moves or appears on a clean program fails its row.
#include "tools/vorna/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorna::tools {
namespace {

std::vector<std::string> Lines(std::string_view program) {
  std::vector<std::string> out;
  for (const Finding& f : CheckStatements(program)) {
    out.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + f.message);
  }
  return out;
}

// READ or WRITE on a channel no earlier line opens, at LINE:COLUMN.
std::string NotOpen(const char* at, const char* verb, int channel) {
  const std::string n = std::to_string(channel);
  const bool read = std::string_view(verb) == "READ";
  return std::string(at) + ": " + verb + " on channel " + n +
         ", which no earlier line opens: the statement fails (OPEN \"file\" FOR " +
         (read ? "INPUT" : "OUTPUT") + " AS " + n + " first)";
}

// A name used in a calculation before anything is stored in it.
std::string Unstored(const char* at, const char* name) {
  return std::string(at) + ": '" + name +
         "' is never stored before this line: a name without a value is not 0, it stops the "
         "calculation (LET " +
         name + " = 0 first)";
}

struct Case {
  const char* name;
  const char* program;
  std::vector<std::string> findings;
};

const Case kCases[] = {
    {"clean program",
     "CLS\r\nLET N = 3\r\nINPUT \"Your name\" , N$\r\nPRINT \"Hello\" ; N$\r\nIF N >= 3 THEN PRINT "
     "1 ELSE PRINT 2\r\nOPEN \"out.txt\" FOR OUTPUT AS 47\r\nWRITE 47 , N\r\nCLOSE 47\r\nSCREEN "
     "VGAHI\r\nLINE 0 , 0 , 639 , 479\r\n\r\nEND\r\n",
     {}},
    {"typo at a statement start",
     "PRNT \"hi\"\nprint 1\nPRINTX 1\n",
     {"1:1: unknown statement 'PRNT' (PRINT?): the word is skipped",
      "3:1: unknown statement 'PRINTX' (PRINT?): the word is skipped"}},
    {"assignment without LET",
     "X = 7\n",
     {"1:1: 'X = ...' assigns nothing: assignment needs LET (LET X = ...)"}},
    {"no keyword at all", "HELLO WORLD\n", {"1:1: 'HELLO' is no statement: the word is skipped"}},
    {"line numbers are skipped words; the statement after them runs",
     "10 PRINT 1\n",
     {"1:1: '10' is skipped: statements have no line numbers"}},
    {"statements after a statement that stops early",
     "CLS : PRNT 1\nINK 4 PRNT\nCLS PRINT 1\n",
     {"1:7: unknown statement 'PRNT' (PRINT?): the word is skipped",
      "2:7: unknown statement 'PRNT' (PRINT?): the word is skipped"}},
    {"statements after those that read a fixed number of words",
     "READ 1 , A$ PRNT\nWRITE 1 , A$ X = 1\nDIM Q[2] PRNT\nGOTOXY 1 , 2 , PRNT\nCIRCLE 1 , 2 , 3 , "
     "PRNT\nLINE 1 , 2 , 3 , 4 , PRNT\nPRINT 1 ; 2 ; 3 ; 4 ; 5 ; 6\nPRINT 1 ; 2 , PRNT\nREAD 1 , "
     "A$ READ 1 , N IF N > 0 THEN PRINT N\n",
     {NotOpen("1:6", "READ", 1), "1:13: unknown statement 'PRNT' (PRINT?): the word is skipped",
      NotOpen("2:7", "WRITE", 1),
      "2:14: 'X = ...' assigns nothing: assignment needs LET (LET X = ...)",
      "3:10: unknown statement 'PRNT' (PRINT?): the word is skipped",
      "4:16: unknown statement 'PRNT' (PRINT?): the word is skipped",
      "5:20: unknown statement 'PRNT' (PRINT?): the word is skipped",
      "6:22: unknown statement 'PRNT' (PRINT?): the word is skipped",
      "7:27: '6' is no statement: the word is skipped", Unstored("8:15", "PRNT"),
      NotOpen("9:6", "READ", 1), NotOpen("9:18", "READ", 1)}},
    {"THEN and ELSE parts are statements",
     "IF 1 = 1 THEN X = 2 ELSE PRNT 3\n",
     {"1:15: 'X = ...' assigns nothing: assignment needs LET (LET X = ...)",
      "1:26: unknown statement 'PRNT' (PRINT?): the word is skipped"}},
    {"IF without THEN, IF without a comparison",
     "IF A = 1 PRINT 2\nIF A=1THEN PRINT 2\nIF A THEN PRINT 1\n",
     {"1:1: IF without THEN: the statement fails and does nothing",
      "2:1: IF without THEN: the statement fails and does nothing",
      "3:1: IF condition without =, <, >, <=, >= or <>: neither THEN nor ELSE ever runs"}},
    {"loops and subroutines do nothing, and their words are skipped",
     "FOR I = 1 TO 10\nGOSUB 100\n",
     {"1:1: FOR does nothing: there are no loops (repeat with IF and RUN)",
      "2:1: GOSUB does nothing: there are no subroutines (RUN a statement held in a text)"}},
    {"brackets and quotes",
     "PRINT (1 + 2\nPRINT 1 + 2)\nLET A[2 = 1\nPRINT (1]\nPRINT \"open\nPRINT \"(\" ; \"ok\"\n",
     {"1:7: '(' is never closed", "2:12: ')' without a matching '('", "3:6: '[' is never closed",
      "4:7: '(' is never closed", "4:9: ']' without a matching '['",
      "5:7: unbalanced '\"': the quoted text runs to the end of the statement"}},
    {"names used before anything is stored in them",
     "PRINT Y + 1\nLET Y = 0\nPRINT Y + 1\nLET COUNT = COUNT + 1\nLET B$ = \"LET N = N + 1\"\nRUN "
     "B$\nPRINT N\nREAD 1 , M IF M > 0 THEN PRINT M\nPRINT SIN(1) + PI + LEN(\"AB\") ; Q$ ; "
     "hello\nLET X = EVAL \"Z\"\nINK RED+FLASHING\nGOTOXY 1 , ROW\nIF A$ = \"yes\" THEN PRINT 1\n",
     {Unstored("1:7", "Y"), Unstored("4:13", "COUNT"), NotOpen("8:6", "READ", 1),
      Unstored("9:38", "HELLO"), Unstored("12:12", "ROW")}},
    {"tab between words",
     "PRINT\t1\nPRINT \"a\tb\"\n",
     {"1:6: tab between words: only blanks separate words (the tab joins them)"}},
    {"channel literals outside 0-47",
     "OPEN \"f\" FOR OUTPUT AS 48\nCLOSE -1\nREAD 47.5 , X\nWRITE 47.4 , X\nCLOSE 2*30\n",
     {"1:24: channel 48 is outside 0-47: OPEN fails and does nothing",
      "2:7: channel -1 is outside 0-47: CLOSE fails and does nothing",
      "3:6: channel 47.5 is outside 0-47: READ fails and does nothing",
      NotOpen("4:7", "WRITE", 47)}},
    {"channels used before an OPEN, or the other way round",
     "WRITE 3 , A\nOPEN \"in\" FOR INPUT AS 3\nWRITE 3 , A\nREAD 3 , B\nIF 1 = 1 THEN OPEN \"out\" "
     "FOR OUTPUT AS 4\nWRITE 4 , B\nREAD 4 , C\n",
     {NotOpen("1:7", "WRITE", 3),
      "3:7: WRITE on channel 3, which is opened for reading only: the statement fails (OPEN "
      "\"file\" FOR OUTPUT AS 3)",
      "7:6: READ on channel 4, which is opened for writing only: the statement fails (OPEN "
      "\"file\" FOR INPUT AS 4)"}},
    {"unknown functions, two operators in a row, a missing comma",
     "PRINT SQR(4)\nPRINT 2 +* 3\nLET A$ = LEFT$(\"ABC\" 2)\nLET B$ = MID$(\"ABC\",2)\nPRINT 2*-3 "
     "; 2^-1 ; 3!*2 ; SQRT(4) ; NOT(0)\nLET C$ = CONCAT$(\"A\",\"B\")\n",
     {"1:7: unknown function SQR (SQRT?): the calculation stops here",
      "2:10: two operators in a row ('+*'): the calculation stops here; remove one or put a number "
      "between them",
      "3:22: missing ',' between the arguments of LEFT$ (write LEFT$(text,n)): the call does not "
      "get the arguments it needs",
      "4:14: missing ',' between the arguments of MID$ (write MID$(text,start,n)): the call does "
      "not get the arguments it needs"}},
    {"LET without = and INPUT without a name",
     "LET X 5\nINPUT \"Name\"\nINPUT \"Name, please\" , N$\nINPUT N$\n",
     {"1:1: LET X without '=': the statement fails",
      "2:1: INPUT without a variable name (INPUT \"prompt\" , NAME): the typed line is lost",
      "3:1: ',' inside the INPUT prompt: the variable name is taken from behind it; leave commas "
      "out of prompts"}},
    {"names inside quoted texts, from the line after they are stored",
     "PRINT \"I is\"\nLET I = 1\nPRINT \"I is\" ; I\nPRINT \"Hi, i is HI\"\nOPEN \"TEXT.TXT\" FOR "
     "OUTPUT AS 1\nINPUT \"I\" , J\n",
     {"3:8: 'I' inside the quoted text is replaced by the value of variable I: pick variable names "
      "that occur in no text",
      "5:7: 'TEXT' inside the quoted text is replaced by the value of variable TEXT: pick variable "
      "names that occur in no text"}},
    {"names that cut to the same 22 characters",
     "LET ABCDEFGHIJKLMNOPQRSTUVWX = 1\nLET ABCDEFGHIJKLMNOPQRSTUVYZ = 2\n",
     {"1:5: name ABCDEFGHIJKLMNOPQRSTUVWX is longer than 22 characters: only "
      "ABCDEFGHIJKLMNOPQRSTUV counts",
      "2:5: name ABCDEFGHIJKLMNOPQRSTUVYZ is longer than 22 characters: only "
      "ABCDEFGHIJKLMNOPQRSTUV counts",
      "2:5: ABCDEFGHIJKLMNOPQRSTUVYZ and ABCDEFGHIJKLMNOPQRSTUVWX (line 1) are one variable: names "
      "count by their first 22 characters"}},
};

TEST(CheckTest, Programs) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines(c.program), c.findings);
  }
}

// Editors underline from column to end column and filter on code and
// severity: a finding's span covers exactly what it is about.
TEST(CheckTest, FindingsCarryCodeSeverityAndSpan) {
  struct Span {
    const char* program;
    const char* code;
    Severity severity;
    int column;
    int end_column;
  };
  const Span cases[] = {
      {"PRNT 1\n", "unknown-statement", Severity::kError, 1, 5},
      {"HELLO\n", "skipped-word", Severity::kWarning, 1, 6},
      {"PRINT 2 * COUNT\n", "unstored-name", Severity::kWarning, 11, 16},
      {"LET I = 1\nPRINT \"a I\"\n", "name-in-quotes", Severity::kWarning, 10, 11},
      {"CLOSE 4 8\n", "channel-range", Severity::kError, 7, 10},
      {"PRINT (1\n", "unclosed-bracket", Severity::kError, 7, 8},
      {"PRINT \"ab\n", "unclosed-quote", Severity::kError, 7, 10},
  };
  for (const Span& c : cases) {
    SCOPED_TRACE(c.program);
    const std::vector<Finding> findings = CheckStatements(c.program);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, c.code);
    EXPECT_EQ(findings[0].severity, c.severity);
    EXPECT_EQ(findings[0].column, c.column);
    EXPECT_EQ(findings[0].end_column, c.end_column);
  }
}

// A line the runtime refuses is not walked word by word: a long line of
// nested IFs (each level would be walked again) costs one finding, at once.
TEST(CheckTest, LongNestedLineIsRefusedNotWalked) {
  std::string line;
  for (int i = 0; i < 80000; ++i) line += "IF 1 = 1 THEN ";
  line += "PRNT 1";
  const std::vector<Finding> findings = CheckStatements(line + "\n");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].code, "statement-too-long");
}

TEST(CheckTest, StatementLongerThan255) {
  const std::string ok = "PRINT \"" + std::string(247, 'a') + "\"";
  ASSERT_EQ(ok.size(), 255u);
  EXPECT_EQ(Lines(ok), std::vector<std::string>{});
  const std::string line = "PRINT \"" + std::string(250, 'a') + "\"";
  EXPECT_EQ(Lines("CLS\n" + line + "\n"),
            std::vector<std::string>{"2:256: statement longer than 255 characters (258); vorna run "
                                     "and vorna build refuse the file"});
}

TEST(CheckTest, MoreThan151Variables) {
  // 23 names are taken before the program starts; DIM Q[127] stores 127
  // more, so A is the 151st, the last that fits, and the next one is lost.
  EXPECT_EQ(Lines("DIM Q[127]\nLET FITS = 1\n"), std::vector<std::string>{});
  EXPECT_EQ(Lines("DIM Q[127]\nLET A = 1\nLET A = 2\nLET LOST = 1\n"),
            std::vector<std::string>{"4:5: LOST would be variable 152: the store holds 151 (23 "
                                     "taken by the runtime) and this one is never stored"});
}

}  // namespace
}  // namespace vorna::tools
