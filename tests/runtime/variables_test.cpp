// The variable store, the rewriting of expressions with its values
// (SubstituteVariables, NormaliseIndex) and the assignments DIM and LET.
#include <span>

#include "runtime/internal.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

using VariablesTest = RuntimeTest;

TEST_F(VariablesTest, PredefinedNamesTakeTheFirstSlots) {
  EXPECT_EQ(State().variables.last_variable, 20);
  EXPECT_EQ(State().variables.names[0].str(), "VGAHI");
  EXPECT_EQ(State().variables.names[20].str(), "TXT_SEGMENT");
  EXPECT_EQ(Var("LIGHTRED"), "12");
  EXPECT_EQ(Var("TXT_SEGMENT"), "47104");
}

TEST_F(VariablesTest, SetVariableCanonicalisesTheName) {
  SetVariable("a b", "1");
  const int slot = State().variables.last_variable;
  SetVariable("AB", "2");
  EXPECT_EQ(State().variables.last_variable, slot);
  EXPECT_EQ(Var("AB"), "2");
  // GetVariable compares exactly: no blank removal, no case change.
  EXPECT_EQ(Var("ab"), "0");
  EXPECT_EQ(Var("A B"), "0");
  SetVariable("x\"q\"", "3");
  EXPECT_EQ(Var("X\"q\""), "3");
}

TEST_F(VariablesTest, UnknownNamesGiveDefaults) {
  EXPECT_EQ(Var("NEVER"), "0");
  EXPECT_EQ(Var("NEVER$"), "");
}

TEST_F(VariablesTest, FullStoreDropsNewNamesSilently) {
  DeclareArray("BIG", 500);
  EXPECT_EQ(State().variables.last_variable, kLastUsableSlot);
  EXPECT_EQ(State().variables.names[150].str(), "BIG[130]");
  SetVariable("NEW", "5");
  EXPECT_EQ(Var("NEW"), "0");
  SetVariable("BIG[1]", "7");  // existing names still take values
  EXPECT_EQ(Var("BIG[1]"), "7");
  Exec("LET NEW = 1");
  EXPECT_EQ(Var("NEW"), "0");
}

TEST_F(VariablesTest, LongNamesAreCutTo22Characters) {
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 26
  SetVariable(Text255(name), "1");
  const int slot = State().variables.last_variable;
  EXPECT_EQ(State().variables.names[slot].str(), name.substr(0, 22));
  SetVariable(Text255(name), "2");  // the same variable, not a new slot
  EXPECT_EQ(State().variables.last_variable, slot);
  EXPECT_EQ(Var(name), "2");
  EXPECT_EQ(Var(name.substr(0, 22) + "99"), "2");  // only the first 22 count
  Exec("LET " + name + " = 4");
  EXPECT_EQ(Var(name), Number(4));
  EXPECT_EQ(SubstituteVariables(Text255(name + "+1")).str(), Number(4) + "+1");
}

TEST_F(VariablesTest, DeclareArray) {
  DeclareArray("q", 0);
  EXPECT_EQ(State().variables.last_variable, 20);
  DeclareArray("q", 3);
  EXPECT_EQ(State().variables.names[21].str(), "Q[1]");
  EXPECT_EQ(State().variables.names[23].str(), "Q[3]");
  EXPECT_EQ(Var("Q[2]"), "0");
  DeclareArray("N$", 2);
  EXPECT_EQ(Var("N$[2]"), "");
  SetVariable("Q[2]", "9");
  DeclareArray("Q", 3);  // again: elements back to the start value
  EXPECT_EQ(Var("Q[2]"), "0");
  EXPECT_EQ(State().variables.last_variable, 25);
}

TEST(IsTextExpressionTest, Table) {
  const struct {
    const char* text;
    bool is_text;
  } cases[] = {
      {"\"A\"", true},
      {"A$", true},
      {"LEFT$(\"AB\",1)", true},
      {"LEN(\"AB\")", false},
      {"ASC(\"A\")", false},
      {"1+2", false},
      {"", false},
      {"X$+LEN", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsTextExpression(Text255(c.text)), c.is_text);
  }
}

TEST(TrimSpacesTest, Table) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"  a b  ", "a b"}, {"     ", ""}, {"", ""}, {"x", "x"}, {" x", "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Text255 t(c.in);
    TrimSpaces(t);
    EXPECT_EQ(t.str(), c.out);
  }
}

// The boundary of a name: a match must not be preceded or followed by a
// letter, digit, "$" or "_", nor followed by "[" when the name has none.
TEST_F(VariablesTest, SubstituteMatchesWholeNamesOnly) {
  SetVariable("T$", "X");  // created before X: X inside its value is rewritten later
  SetVariable("X", Text255(Number(2)));
  SetVariable("E", Text255(Number(3)));
  SetVariable("A$", "HI");
  SetVariable("Q[2]", "8");
  SetVariable("Q2", "5");
  const std::string x = Number(2);
  const std::string e = Number(3);
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"X+1", x + "+1"},
      {"(X)*X", "(" + x + ")*" + x},
      {"EXP(1)", "EXP(1)"},  // X inside a function name stays
      {"X1+X_+X$+2X", "X1+X_+X$+2X"},
      {"LIGHTBLUE", "9"},  // not LIGHT1
      {"BLUE+LIGHTRED", "1+12"},
      {"A$", "\"HI\""},
      {"\"X\"", "\"" + x + "\""},  // quoted texts are not spared
      {"TEXT.TXT", "3.TXT"},
      {"X[1]", "X[1]"},  // a simple X is not the array X
      {"Q[2]+Q2", "8+5"},
      {"Q[1+1]", "8"},
      {"E*E", e + "*" + e},  // a value holding its own name ends
      {"T$", "\"" + x + "\""},
      {"ZZ+1", "ZZ+1"},  // never stored: unchanged
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SubstituteVariables(Text255(c.in)).str(), c.out);
  }
}

// The rewriting as the dialect defines it: every slot in order, each name
// searched over the whole text. SubstituteVariables looks only at the slots
// named in the text and must give the same result.
Text255 SubstituteBySlotScan(const Text255& text) {
  const auto name_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
           c == '_';
  };
  Text255 t = NormaliseIndex(text);
  const VariableStore& v = State().variables;
  for (int slot = 0; slot <= v.last_variable; ++slot) {
    const Text22& name = v.names[slot];
    if (name.empty()) continue;
    int from = 1;
    for (int at = t.Find(name.view(), from); at != 0; at = t.Find(name.view(), from)) {
      int end = at + name.size();
      if (name.size() == Text22::kCapacity) {
        while (name_char(t.At(end))) ++end;
      }
      if ((at > 1 && name_char(t.At(at - 1))) || name_char(t.At(end)) ||
          (!name.Contains('[') && t.At(end) == '[')) {
        from = at + 1;
        continue;
      }
      Text255 value;
      if (name.Contains('$')) value.Append('"');
      value.Append(v.values[slot]);
      if (name.Contains('$')) value.Append('"');
      t.Delete(at, end - at);
      t.Insert(value.view(), at);
      from = at + value.size();
    }
  }
  return t;
}

// Random rounds: a fresh store with names and values drawn from the lists
// (`stores` of them, or up to six when 0), then a text of up to `pieces_most`
// pieces; SubstituteVariables must give what the slot scan gives.
struct RandomRounds {
  std::uint32_t seed;
  int rounds;
  int stores;
  int pieces_most;
};
void ExpectSubstituteAgreesWithSlotScan(std::span<const char* const> names,
                                        std::span<const char* const> values,
                                        std::span<const char* const> pieces, RandomRounds r) {
  std::uint32_t seed = r.seed;
  const auto next = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 8) % n);
  };
  for (int round = 0; round < r.rounds; ++round) {
    InitRuntime();
    const int stores = r.stores > 0 ? r.stores : static_cast<int>(next(6));
    for (int i = 0; i < stores; ++i) {
      SetCanonicalVariable(names[next(names.size())], values[next(values.size())]);
    }
    Text255 text;
    for (int i = 0, n = static_cast<int>(next(static_cast<std::size_t>(r.pieces_most))); i < n;
         ++i) {
      text.Append(pieces[next(pieces.size())]);
    }
    SCOPED_TRACE(text.str());
    EXPECT_EQ(SubstituteVariables(text).str(), SubstituteBySlotScan(text).str());
  }
}

TEST_F(VariablesTest, SubstituteAgreesWithTheSlotScan) {
  // Names of every shape: words, elements, a cut long name, names with
  // operators or quotes in them, and names that occur in other values.
  const char* names[] = {"A",
                         "B$",
                         "E",
                         "Q[2]",
                         "Q[-1]",
                         "Q",
                         "X(1)",
                         "A+B",
                         "\"S\"$",
                         "C1",
                         "LIGHT",
                         "N_2",
                         "V9",
                         "Q[2]X",
                         "R[",
                         "]",
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                         "ABCDEFGHIJKLMNOPQRS[1]",
                         "Z$"};
  const char* values[] = {"1",     "A",       "B$+Q[2]", " 1.5000000000E+00",
                          "E",     "X(1)*C1", "\"",      "LIGHTRED",
                          "V9-V9", "Q",       "[2]",     "N_2 A+B"};
  const char* pieces[] = {"A",
                          "B$",
                          "E",
                          "Q[2]",
                          "Q[-1]",
                          "Q",
                          "X(1)",
                          "+",
                          "B",
                          "\"S\"$",
                          "C1",
                          "(",
                          ")",
                          "[",
                          "]",
                          "1",
                          "2",
                          "LIGHT",
                          "N_2",
                          "V9",
                          "*",
                          "E+",
                          "\"",
                          "Z$",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                          "ABCDEFGHIJKLMNOPQRSTUV_"};
  ExpectSubstituteAgreesWithSlotScan({names, std::size(names)}, {values, std::size(values)},
                                     {pieces, std::size(pieces)}, {12345, 300, 12, 12});
}

// With only words and element names stored, a text in which no stored name
// can match is given back at once (Eval().fast_paths); the texts here hold
// words of a stored name's shape that are other names (LXGHT beside LIGHT),
// long words cut at 22, names inside quotes and texts with and without "[".
TEST_F(VariablesTest, SubstituteOfWordNamesAgreesWithTheSlotScan) {
  const char* names[] = {"A",    "B$",  "E",  "Q[2]", "C1", "LIGHT",
                         "V9",   "N_2", "Z$", "5",    "1V", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                         "HELLO"};
  const char* values[] = {"1", "A", "B$+Q[2]", " 1.5000000000E+00", "E", "LIGHTRED", "hello", "\""};
  const char* pieces[] = {"A",
                          "B$",
                          "E",
                          "Q[2]",
                          "Q",
                          "C1",
                          "LIGHT",
                          "LXGHT",
                          "LIGHTS",
                          "V9",
                          "VX9",
                          "N_2",
                          "Z$",
                          "5",
                          "15",
                          "1V",
                          "(",
                          ")",
                          "[",
                          "]",
                          ",",
                          "\"",
                          " ",
                          "+",
                          "LEFT$",
                          "WORLD",
                          "\"HELLO\"",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                          "ABCDEFGHIJKLMNOPQRSTUV_",
                          "ABCDEFGHIJKLMNOPQRSTUVW"};
  ExpectSubstituteAgreesWithSlotScan({names, std::size(names)}, {values, std::size(values)},
                                     {pieces, std::size(pieces)}, {54321, 2000, 0, 8});
}

TEST_F(VariablesTest, SubstituteCutsAt255) {
  SetVariable("A$", Text255(std::string(200, 'x')));
  const Text255 t = SubstituteVariables("A$+A$");
  EXPECT_EQ(t.size(), 255);
}

TEST_F(VariablesTest, NormaliseIndex) {
  SetVariable("I", Text255(Number(3)));
  SetVariable("B[1]", "2");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"A[1+1]", "A[2]"},      {"A[2.5]", "A[3]"},  {"A[-1.5]", "A[-2]"},
      {"A[I]", "A[3]"},        {"A[B[1]]", "A[2]"}, {"A[1", "A[1"},
      {"A[70000]", "A[4464]"}, {"X", "X"},          {"A[1]+B[1+1]", "A[1]+B[1+1]"},
      {"A[ 007 ]x", "A[7]x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormaliseIndex(Text255(c.in)).str(), c.out);
  }
}

TEST_F(VariablesTest, DimDeclaresElementsAfterTheKeyboardSlots) {
  Exec("DIM QUIT[23]");
  EXPECT_EQ(State().variables.names[23].str(), "QUIT[1]");
  EXPECT_EQ(State().variables.names[45].str(), "QUIT[23]");
  EXPECT_EQ(Var("QUIT[23]"), "0");
  Exec("DIM Z[0]");
  EXPECT_EQ(State().variables.last_variable, 45);
  Exec("dim w [ 1 + 1 ]");  // the size may spread over words
  EXPECT_EQ(Var("W[2]"), "0");
  EXPECT_EQ(State().variables.last_variable, 47);
  Exec("DIM S$[1]");
  EXPECT_EQ(Var("S$[1]"), "");
  EXPECT_FALSE(Failed());
}

TEST_F(VariablesTest, DimWithoutBracketFails) {
  Exec("DIM Q PRINT 1");
  EXPECT_TRUE(Failed());
  EXPECT_EQ(Error(), "[ expected.");
  EXPECT_EQ(Row(1), "");
}

TEST_F(VariablesTest, LetAssigns) {
  Exec("LET A = 5");
  Exec("LET B = A + 1");
  EXPECT_EQ(Var("B"), Number(6));
  Exec("LET A$ = \"Hi there\"");
  EXPECT_EQ(Var("A$"), "Hi there");
  Exec("LET B$ = A$");
  EXPECT_EQ(Var("B$"), "Hi there");
  Exec("let c$ = left$(\"abc\",2)");
  EXPECT_EQ(Var("C$"), "ab");
  Exec("LET D$ = 1+2");  // a text target always goes through EvaluateText
  EXPECT_EQ(Var("D$"), "1+2");
  Exec("LET N = ZZ");  // never stored: the evaluator sees the letters
  EXPECT_EQ(Var("N"), Number(0));
  Exec("LET E = 2");
  Exec("LET F = E * 3");
  EXPECT_EQ(Var("F"), Number(6));
  EXPECT_FALSE(Failed());
}

TEST_F(VariablesTest, LetTargetsArrayElements) {
  Exec("DIM QUIT[23]");
  Exec("LET QUIT[2+1] = 7");
  EXPECT_EQ(Var("QUIT[3]"), Number(7));
  Exec("LET I = 4");
  Exec("LET QUIT[I] = 8");
  EXPECT_EQ(Var("QUIT[4]"), Number(8));
}

TEST_F(VariablesTest, LetSpecialCases) {
  Exec("LET X = EVAL \"2*3\"");
  EXPECT_EQ(Var("X"), Number(6));
  Exec("LET Y = EVAL 5");  // not a text: nothing stored
  EXPECT_EQ(Var("Y"), "0");
  Exec("LET R = RANDOM");
  EXPECT_EQ(Var("R"), "1");
  PushKeys("az");  // the executor's poll before LET takes the first key
  Exec("LET K$ = INKEY$");
  EXPECT_EQ(Var("K$"), "z");
  Exec("LET L$ = INKEY$");  // no key left: end of input reads as Enter
  EXPECT_EQ(Var("L$"), "\r");
}

TEST_F(VariablesTest, LetWithoutEqualsFails) {
  Exec("LET A 5");
  EXPECT_EQ(Error(), "= expected.");
  Exec("LET");
  EXPECT_EQ(Error(), "= expected.");
  EXPECT_EQ(Var("A"), "0");
}

}  // namespace
}  // namespace vorna::runtime
