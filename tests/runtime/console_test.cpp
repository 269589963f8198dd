// The console statements: PRINT and its number form, CLS, INK, PAPER,
// GOTOXY and BEEP.
#include "platform/console/console.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "eval/number_text.h"
#include "runtime/internal.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

using ConsoleStatementsTest = RuntimeTest;

TEST(PrintNumberTextTest, Table) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {5, "      5"},
      {-12, "    -12"},
      {0, "      0"},
      {3.14159265, "3.14159"},
      {0.5, "0.50000"},
      {-0.25, "-0.25000"},
      {1234.5, "1234.50000"},
      {1234567.123456, "1234567.12350"},  // 11 significant digits, then zeros
      {0.015625, "0.01563"},              // a tie at the fifth decimal rounds up
      {0.000004, "0.00000"},
      {0.000005, "0.00001"},
      {9.999996, "10.00000"},
      {1e20, "100000000000000000000"},  // whole beyond 32 bits: no stop
      {123456789012.0, "123456789010"},
      {1234567, "1234567"},
      {12345678, "12345678"},
      // Digit counts odd and even, at the edges of two-digit steps.
      {9, "      9"},
      {10, "     10"},
      {-99, "    -99"},
      {100, "    100"},
      {-1001, "  -1001"},
      {10.5, "10.50000"},
      {-100.25, "-100.25000"},
      {10000000000.0, "10000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(PrintNumberText(c.value).str(), c.text);
  }
}

TEST(PrintNumberTextTest, SameAsDigitByDigit) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1e11,
                                -1e11,
                                99999999999.0,
                                99999999999.5,
                                99999999999.4,
                                999999999995.0,
                                0.000005,
                                0.0000049999,
                                9.999995,
                                9.9999949,
                                0.999999999995,
                                99999.999995,
                                123456.789015,
                                1e-10,
                                1e-20,
                                4503599627370495.5,
                                9007199254740993.0,
                                1e15 + 0.5,
                                2.5e-6,
                                1e22,
                                1e30};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Magnitudes from 1E-12 to 1E16, half of them whole, signs mixed.
    const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-12, 16)(random));
    double v = std::uniform_real_distribution<double>(0.0, 10.0)(random) * scale;
    if (i % 2 == 0) v = std::round(v);
    if (i % 3 == 0) v = -v;
    // Near a carry: nines, then a half at the deciding place.
    if (i % 5 == 0) v = std::nextafter(std::ceil(v) - 0.000005, i % 10 == 0 ? 0.0 : 1e300);
    values.push_back(v);
  }
  for (const double v : values) {
    SCOPED_TRACE(v);
    // The quicker paths against the digit-by-digit form.
    EXPECT_EQ(PrintNumberText(v).str(), DigitWalkText(v, v == std::round(v)).str());
  }
}

TEST_F(ConsoleStatementsTest, PrintForms) {
  const struct {
    const char* statement;
    const char* row;
  } cases[] = {
      {"PRINT 1;;3", "      1       3"},
      {"PRINT \"A\";\"B\"", "A B"},
      {"PRINT \"A,B\"", "A , B"},
      {"PRINT 1;2;3;4;5;6", "      1       2       3       4       5"},
      {"PRINT LEN(\"AB\")", "      2"},
      {"PRINT 1/4", "0.25000"},
      {"PRINT BLUE + 1", "      2"},
      {"print \"Mixed Case\"", "Mixed Case"},
      {"PRINT \"see [1]\"", "see[1]"},  // the blank before [ goes inside quotes too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    console::ClrScr();
    Exec(c.statement);
    EXPECT_EQ(Row(1), c.row);
    EXPECT_EQ(console::WhereX(), 1);  // every PRINT ends with a line end
    EXPECT_EQ(console::WhereY(), 2);
  }
}

TEST_F(ConsoleStatementsTest, PrintAloneWritesALineEnd) {
  console::GotoXY(5, 3);
  Exec("PRINT");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 4);
  EXPECT_EQ(State().console.output_row, 4);
  EXPECT_FALSE(console::DirectVideo());
}

TEST_F(ConsoleStatementsTest, PrintVariablesAndScrolling) {
  Exec("LET A$ = \"hi\"");
  Exec("LET N = 2.5");
  Exec("GOTOXY 1 , 25");
  Exec("PRINT A$;N");
  EXPECT_EQ(Row(24), "hi 2.50000");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(console::WhereY(), 25);
}

TEST_F(ConsoleStatementsTest, PrintUsesTheInkColourWithoutBlink) {
  Exec("INK RED+FLASHING");
  EXPECT_EQ(State().console.ink_colour, 4);
  EXPECT_EQ(console::TextAttr() & 0x8F, 0x84);  // blinking red until the next item
  Exec("PRINT 1");
  EXPECT_EQ(AttrAt(7, 1) & 0x8F, 0x04);
}

TEST_F(ConsoleStatementsTest, InkTakesExactlyOneWord) {
  Exec("INK RED + FLASHING");  // + and FLASHING are words of their own
  EXPECT_EQ(console::TextAttr() & 0x8F, 0x04);
  Exec("INK -3");
  EXPECT_EQ(State().console.ink_colour, -3);  // the remainder keeps the sign
  Exec("INK 14 PRINT 1");
  EXPECT_EQ(AttrAt(7, 1) & 0x0F, 14);
}

TEST_F(ConsoleStatementsTest, PaperKeepsColourButTextBackgroundHasThreeBits) {
  Exec("PAPER 9");
  EXPECT_EQ(State().console.paper_colour, 9);
  EXPECT_EQ((console::TextAttr() >> 4) & 7, 1);
  Exec("PAPER LIGHTRED");
  EXPECT_EQ(State().console.paper_colour, 12);
}

TEST_F(ConsoleStatementsTest, ClsClearsInPaperAndInk) {
  Exec("PRINT 1");
  Exec("PAPER 1 : INK 14 : CLS");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
  EXPECT_EQ(AttrAt(80, 25), 0x1E);
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
}

TEST_F(ConsoleStatementsTest, GotoXY) {
  Exec("LET X = 12");
  Exec("GOTOXY X , 5");
  EXPECT_EQ(console::WhereX(), 12);
  EXPECT_EQ(console::WhereY(), 5);
  EXPECT_FALSE(console::DirectVideo());
  Exec("GOTOXY 0 , 7");  // outside: the cursor stays
  EXPECT_EQ(console::WhereX(), 12);
  EXPECT_EQ(console::WhereY(), 5);
  Exec("GOTOXY 81 , 7");
  EXPECT_EQ(console::WhereX(), 12);
  Exec("GOTOXY 257 , 2");  // only the low byte reaches the console
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 2);
}

TEST_F(ConsoleStatementsTest, BeepSoundsForItsDuration) {
  const std::string log = dir() + "/tones.log";
  setenv("VORNA_TONE_LOG", log.c_str(), 1);
  Exec("BEEP 440 , 20");
  Exec("BEEP 10 , 5");  // 18 Hz and below: silent, but it waits
  Exec("BEEP 220 , 10 + 5");
  unsetenv("VORNA_TONE_LOG");
  EXPECT_EQ(ReadFile("tones.log"), "440 20\n220 15\n");
}

}  // namespace
}  // namespace vorna::runtime
