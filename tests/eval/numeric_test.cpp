// EvaluateNumeric and the built-in functions, as tables of cases. Built in
// both evaluator builds; rows that differ say which build they hold for.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna::eval {
namespace {

using testing::StatusOf;

class EvaluateNumericTest : public testing::MachineTest {};

enum class Build { kBoth, kBasrun, kVidtest };

bool InThisBuild(Build b) { return b == Build::kBoth || (b == Build::kVidtest) == kVidtestBuild; }

struct Case {
  const char* expression;
  const char* value;  // FormatNumber of the result
  bool ok = true;     // Eval().expression_ok afterwards
  Build build = Build::kBoth;
};

void ExpectCases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    if (!InThisBuild(c->build)) continue;
    SCOPED_TRACE(std::string("expression: ") + c->expression);
    Real48 v{};
    ASSERT_EQ(StatusOf([&] { v = EvaluateNumeric(Text255(c->expression)); }), -1);
    EXPECT_EQ(FormatNumber(v).str(), c->value);
    EXPECT_EQ(Eval().expression_ok, c->ok);
  }
}

template <std::size_t N>
void ExpectCases(const Case (&cases)[N]) {
  ExpectCases(cases, cases + N);
}

TEST_F(EvaluateNumericTest, ArithmeticAndRanks) {
  const Case cases[] = {
      {"", "0.000000000"},          {"   ", "0.000000000"},
      {"(2)", "2.000000000"},       {"((2))", "2.000000000"},
      {"1/3*3", "0.999999999"},     {"2^3", "8.000000000"},
      {"2+3*4", "14.000000000"},    {"(2+3)*4", "20.000000000"},
      {"2*3+4", "10.000000000"},    {"2*3*4", "24.000000000"},
      {"2-3*4", "-10.000000000"},   {"2^3^2", "512.000000000"},
      {"3-2^2", "-1.000000000"},    {"2^-1", "0.500000000"},
      {"3!", "6.000000000"},        {"3!!", "720.000000000"},
      {"(1+2)!", "6.000000000"},    {"2!^3", "8.000000000"},
      {"-3*2", "-6.000000000"},     {"2*-3", "-6.000000000"},
      {"6/-2", "-3.000000000"},     {"6/(-2)", "-3.000000000"},
      {"2--3", "5.000000000"},      {"5--3", "8.000000000"},
      {"-3*2+6/4", "-4.500000000"}, {" 2 + 3 ", "5.000000000"},
      {"1E2+1", "101.000000000"},   {"2E-3*1000", "2.000000000"},
      {"1.5E+1/3", "5.000000000"},  {"1E-30*1E-30", "0.000000000"},  // below the range: 0
      {"2^-200", "0.000000000"},    {"1E30+1", "1000000000000000000000000000000.000000000"},
      {"1.2.3+1", "1.000000000"},  // not a number: reads as 0
      {"2^", "1.000000000"},       // no exponent: 0
      {"!", "1.000000000"},        // no operand: 0! is 1
      {"(2)(3)", "0.000000000"},   // side by side the two values join into no number
  };
  ExpectCases(cases);
}

TEST_F(EvaluateNumericTest, ComparisonsAndLogic) {
  const Case cases[] = {
      {"1<2", "1.000000000"},
      {"2<=2", "1.000000000"},
      {"3>=4", "0.000000000"},
      {"2=2", "1.000000000"},
      {"2=3", "0.000000000"},
      {"3>2", "1.000000000"},
      {"1<2<3", "0.000000000"},  // 1 < (2 < 3)
      {"(1<2)", "0.000000000"},  // two halves with "Missing brackets"
      {">5", "0.000000000"},
      {"5>", "1.000000000"},
      {"1 AND 0", "0.000000000"},
      {"1 OR 0", "1.000000000"},
      {"6&3", "2.000000000"},
      {"6|3", "7.000000000"},
      {"5&-3", "3.000000000"},
      {"1<2 AND 3<4", "0.000000000"},
      {"2.5&3", "3.000000000"},
      {"-2147483648|0", "-2147483648.000000000"},
      {"-2147483648&-1", "0.000000000"},              // (-1 * -2147483648) AND 1
      {"1<>2", "0.000000000", true, Build::kBasrun},  // 1 < (0 > 2)
      {"1<>2", "1.000000000", true, Build::kVidtest},
      {"2<>2", "0.000000000", true, Build::kVidtest},
      {"2<>2", "0.000000000", true, Build::kBasrun},   // 2 < (0 > 2)
      {"0<>-1", "1.000000000", true, Build::kBasrun},  // 0 < (0 > -1)
  };
  ExpectCases(cases);
}

TEST_F(EvaluateNumericTest, FaultsKeepWhatWasCollected) {
  const Case cases[] = {
      {"2*X", "2.000000000", false},     {"N", "0.000000000", false},
      {"(1+2", "0.000000000", true},  // "Missing brackets" does not clear the flag
      {"ERROR+1", "0.000000000"},        {"2+FOO(1)", "2.000000000", false},
      {"2+\"A\"", "2.000000000", false}, {"2**3", "2.000000000", false},
      {")1(", "0.000000000", false},     {")2(*3", "0.000000000", false},
      {"(1))(", "1.000000000", false},   {"2+PEEK(1)", "2.000000000", false, Build::kBasrun},
      {"2e2", "200.000000000", true},  // upper-cased before any scan, in both builds
  };
  ExpectCases(cases);
}

TEST_F(EvaluateNumericTest, Functions) {
  const Case cases[] = {
      {"SIN(0)", "0.000000000"},
      {"COS(0)", "1.000000000"},
      {"ATAN(1)*4", "3.141592652"},
      {"ABS(-2.5)", "2.500000000"},
      {"SQRT(16)", "4.000000000"},
      {"LOG(1000)", "3.000000000"},
      {"LN(EXP(2))", "2.000000000"},
      {"NOT(0)", "-1.000000000"},
      {"NOT(1.5)", "-3.000000000"},
      {"sin ( 1 )", "0.841470985"},
      {"TAN(1)", "1.557407725"},
      {"COT(1)", "0.642092616"},
      {"PI", "3.141592654"},
      {"2PI", "23.141592654"},
      {"2SIN(0)", "20.000000000"},
      {"-PI", "-3.141592654"},
      {"EXP(-100)", "0.000000000"},  // underflow gives 0
      {"EXP(1)", "2.718281829"},     // 2.7182818285 at 11 digits, then up at the 9th decimal
      {"SQRT(SQRT(16))", "2.000000000"},
      {"SIN(1)^2+COS(1)^2", "1.000000001"},  // 0.708073419 + 0.291926582
      {"ASC(\"A\")", "65.000000000"},
      {"ASC(\"a\")", "65.000000000"},
      {"ASC(\" \")", "34.000000000"},  // blanks are gone: the closing quote
      {"LEN(\"\")", "0.000000000"},
      {"LEN(\"ABC\")+1", "4.000000000"},
      {"LEN(\"A B\")", "2.000000000"},
      {"LEN(\"ABC\")*ASC(\"B\")", "198.000000000"},
      {"RANDOM(1)", "0.000000000"},
      {"RANDOM(0)", "0.000000000"},
      {"RANDOM((5))", "0.000000000"},  // "(5" alone, then "0)" fails the bracket check
  };
  ExpectCases(cases);
}

TEST_F(EvaluateNumericTest, ArcFunctionsGiveTheTrueAngle) {
  const Case cases[] = {
      {"ACOS(-0.5)", "2.094395102"}, {"ACOS(0)", "1.570796327"},   {"ACOS(1)", "0.000000000"},
      {"ASIN(1)", "1.570796327"},    {"ASIN(-1)", "-1.570796327"}, {"ASIN(0.5)", "0.523598776"},
      {"ACOS(0.5)", "1.047197551"},
  };
  ExpectCases(cases);
}

TEST_F(EvaluateNumericTest, PowersOfZeroAndNegativeBases) {
  const Text255 x = StoredNumberForm(Real48{-3});  // X = -3 as the runtime substitutes it
  Text255 x_squared = x;
  x_squared.Append("^2");
  EXPECT_EQ(FormatNumber(EvaluateNumeric(x_squared)).str(), "9.000000000");
  const Case cases[] = {
      {"(-2)^2", "4.000000000"},
      {"(-2)^3", "-8.000000000"},
      {"-2^2", "4.000000000"},
      {"2--3^2", "-7.000000000"},
      {"0^2", "0.000000000"},
      {"0^0", "1.000000000"},
      {"(-2)^-1", "-0.500000000"},
      {"2*-2^3", "-16.000000000"},
      {"1-(-2)^3", "9.000000000"},
      // 0 to a fractional positive power is 0 as well.
      {"0^0.5", "0.000000000"},
      {"0^9.25E-10", "0.000000000"},
      {"(0*11)^43.1297", "0.000000000"},
      {"-0^2.5", "0.000000000"},
      {"2+0^(1/3)", "2.000000000"},
  };
  ExpectCases(cases);
  struct Stop {
    const char* expression;
    int status;
  };
  // 0 to any negative power divides by zero; a negative base needs a whole exponent.
  const Stop stops[] = {
      {"0^-1", 200},     {"0^-0.5", 200},     {"(0*11)^-43.1297", 200}, {"0^-9.25E-10", 200},
      {"(-2)^0.5", 207}, {"(-8)^(1/3)", 207}, {"-2^0.5", 207},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.expression);
    EXPECT_EQ(StatusOf([&] { EvaluateNumeric(Text255(s.expression)); }), s.status);
  }
}

// EvaluateNumeric reads a lone number at once; the passes must agree on
// every such text, to the bit.
TEST_F(EvaluateNumericTest, LoneNumbersReadAsThePassesReadThem) {
  std::vector<std::string> texts = {"5",
                                    "--5",
                                    "+-.5E-3",
                                    "1E5E3",
                                    ".",
                                    "5.",
                                    "1E+",
                                    "-0",
                                    "00012.50",
                                    " 1.2000000000E+01",
                                    "-1.5000000000E-01",
                                    "1E38",
                                    "1E39",
                                    "3.141592654",
                                    "9.99999999995",
                                    "123456789012345678901234567",
                                    "..5",
                                    "1.2.3",
                                    "-.",
                                    "+5.E2",
                                    "1e5",
                                    "0.1",
                                    "2E-39",
                                    "1E-45",
                                    "4.0000000000E+00",
                                    "98765.4321098765",
                                    "1.7E38",
                                    "1.71E38"};
  std::uint32_t seed = 7;
  const auto next = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 8) % n);
  };
  const std::string signs = "+-";
  const std::string body = "0123456789.E+-";
  for (int i = 0; i < 2000; ++i) {
    std::string t;
    for (std::size_t n = next(3); n > 0; --n) t += signs[next(signs.size())];
    t += "0123456789."[next(11)];
    for (std::size_t n = next(14); n > 0; --n) t += body[next(body.size())];
    texts.push_back(t);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Text255 normalised(text);
    ASSERT_TRUE(NormalizeExpression(normalised));
    Real48 passes{};
    Real48 direct{};
    ASSERT_EQ(StatusOf([&] { passes = EvaluateNormalized(normalised); }), -1);
    const bool passes_ok = Eval().expression_ok;
    ASSERT_EQ(StatusOf([&] { direct = EvaluateNumeric(Text255(text)); }), -1);
    EXPECT_EQ(std::signbit(direct.value), std::signbit(passes.value));
    EXPECT_EQ(direct.value, passes.value);
    EXPECT_EQ(Eval().expression_ok, passes_ok);
  }
}

// Plain texts are checked eight characters at a time: a space, a lower-case
// letter or an unmatched bracket anywhere, at the edges of those blocks too,
// must still be found.
TEST_F(EvaluateNumericTest, NormalisationFindsSpacesLettersAndBracketsEverywhere) {
  const struct {
    const char* in;
    const char* out;  // nullptr: "Missing brackets"
  } kCases[] = {
      {"", "0"},
      {"1234567 ", "1234567"},
      {"12345678a", "12345678A"},
      {"(1234567)+(9)", "(1234567)+(9)"},
      {"(12345678+9", nullptr},
      {"1+2+3+4+5+6+7+8)", nullptr},
      {"abs(2) + int(3)", "ABS(2)+INT(3)"},
      {"ABCDEFGHIJKLMNOPz", "ABCDEFGHIJKLMNOPZ"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    Text255 t(c.in);
    const bool ok = NormalizeExpression(t);
    EXPECT_EQ(ok, c.out != nullptr);
    if (c.out != nullptr) {
      EXPECT_EQ(t.str(), c.out);
    }
  }
  // A full text whose last block has spaces and letters.
  Text255 full(std::string(248, '1') + "a b (c)");
  ASSERT_TRUE(NormalizeExpression(full));
  EXPECT_EQ(full.str(), std::string(248, '1') + "AB(C)");
}

TEST_F(EvaluateNumericTest, DivisionByLiteralZero) {
  const Case cases[] = {
      {"6/0", "6.000000000", true, Build::kVidtest},
      {"1+6/0*2", "13.000000000", true, Build::kVidtest},
  };
  ExpectCases(cases);
  EXPECT_EQ(StatusOf([] { EvaluateNumeric(Text255("6/(0)")); }), 200);
  EXPECT_EQ(StatusOf([] { EvaluateNumeric(Text255("6/0")); }), kVidtestBuild ? -1 : 200);
}

TEST_F(EvaluateNumericTest, ArithmeticFaultsStop) {
  struct Stop {
    const char* expression;
    int status;
  };
  const Stop stops[] = {
      {"1/(1-1)", 200},
      {"(-1)!", 200},
      {"-1!", 200},
      {"34!", 205},
      {"SQRT(-1)", 207},
      {"LN(0)", 207},
      {"LOG(-1)", 207},
      {"COT(0)", 200},
      {"ACOS(2)", 207},
      {"ASIN(-1.5)", 207},
      {"ACOS(-1.0001)", 207},
      {"EXP(88.73)", 205},
      {"EXP(100)", 205},
      {"NOT(3E9)", 207},
      {"2^200", 205},
      {"1E38*10", 205},
      {"1E38+1E38", 205},
      {"3E9&1", 207},
      {"1|3E9", 207},
      {"RANDOM(3E9)", 207},
      {"33!*1000", 205},
      // The factorial's integer part must fit 32 bits before it is taken modulo 65536.
      {"(123456789012)!", 207},
      {"2147483648!", 207},
      {"4294967299!", 207},
      {"2147483647!", 205},
      {"3E9!^2", 207},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.expression);
    EXPECT_EQ(StatusOf([&] { EvaluateNumeric(Text255(s.expression)); }), s.status);
  }
  EXPECT_EQ(StatusOf([] { EvaluateNumeric(Text255("EXP(88)")); }), -1);
  EXPECT_EQ(StatusOf([] { EvaluateNumeric(Text255("33!")); }), -1);
}

TEST_F(EvaluateNumericTest, RandomFollowsTheSeed) {
  Eval().random_seed = 0;
  // seed 0 -> 1 (high word 0) -> 134775814 (high word 2056).
  EXPECT_EQ(EvaluateNumeric(Text255("RANDOM(10)")).value, 0);
  EXPECT_EQ(EvaluateNumeric(Text255("RANDOM(10)")).value, 6);
  EXPECT_EQ(Eval().random_seed, 134775814u);
  Eval().random_seed = 0;
  const double first = EvaluateNumeric(Text255("RANDOM(60000)")).value;
  Eval().random_seed = 0;
  EXPECT_EQ(EvaluateNumeric(Text255("RANDOM(60000)")).value, first);
  for (int i = 0; i < 200; ++i) {
    const double v = EvaluateNumeric(Text255("RANDOM(2*5)")).value;
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 9);
  }
  // Draws of 32768 or more are written less 65536.
  Eval().random_seed = 0x80000000u;
  const double big = EvaluateNumeric(Text255("RANDOM(65535)")).value;
  Eval().random_seed = 0x80000000u;
  const int word = NextRandomWord() % 65535;
  EXPECT_EQ(big, word >= 32768 ? word - 65536 : word);
}

TEST_F(EvaluateNumericTest, UnclosedKeywordArgumentsStayInsideTheText) {
  // Balanced counts with the brackets in the wrong order reach the scans.
  for (const char* e : {")RANDOM(5", ")ASC(", ")LEN(\"AB", "ASC", "LEN", "LEN(\"", "RANDOM",
                        ")PEEK(3", "RANDOM)(", "ASC\")(", "LEN(\"A\"", "((((", "^(", ")^"}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(StatusOf([&] { EvaluateNumeric(Text255(e)); }), -1);
  }
}

TEST_F(EvaluateNumericTest, LongTextsAreCutAt255) {
  std::string sum = "1";
  while (sum.size() < 250) sum += "+1";
  EXPECT_EQ(FormatNumber(EvaluateNumeric(Text255(sum))).str(), "126.000000000");
  std::string nested(120, '(');
  nested += "7";
  nested += std::string(120, ')');
  EXPECT_EQ(FormatNumber(EvaluateNumeric(Text255(nested))).str(), "7.000000000");
  // Each product grows the pending text past 255 characters: cut, no fault.
  std::string products;
  for (int i = 0; i < 30; ++i) products += "1E30*1+";
  products += "1";
  EXPECT_EQ(StatusOf([&] { EvaluateNumeric(Text255(products)); }), -1);
}

class PeekTest : public testing::MachineTest {};

TEST_F(PeekTest, ReadsTheTextScreenInTheVidtestBuild) {
  pc::PokeByte(pc::FarPtr{pc::kTextSegment, 0}, 'Q');
  pc::PokeByte(pc::FarPtr{pc::kTextSegment, 1}, 0x1E);
  pc::PokeByte(pc::FarPtr{pc::kTextSegment, 4001}, 200);
  if (kVidtestBuild) {
    EXPECT_EQ(EvaluateNumeric(Text255("PEEK(0)")).value, 'Q');
    EXPECT_EQ(EvaluateNumeric(Text255("PEEK(1)")).value, 0x1E);
    EXPECT_EQ(EvaluateNumeric(Text255("PEEK(4000+1)")).value, 200);
    EXPECT_EQ(EvaluateNumeric(Text255("PEEK(65537)")).value, 0x1E);  // low 16 bits
    EXPECT_TRUE(Eval().expression_ok);
  } else {
    EXPECT_EQ(EvaluateNumeric(Text255("PEEK(0)")).value, 0);
    EXPECT_FALSE(Eval().expression_ok);
  }
}

}  // namespace
}  // namespace vorna::eval
