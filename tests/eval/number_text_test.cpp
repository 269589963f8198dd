// Number texts, the scanning helpers and the range rules of Real48.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/support/machine_fixture.h"

namespace vorna::eval {
namespace {

using testing::StatusOf;

class RealStopsTest : public testing::MachineTest {};

std::string Fmt(double x) { return FormatNumber(MakeReal48(x)).str(); }

TEST(FormatNumber, RoundsToElevenDigitsThenNineDecimals) {
  struct Row {
    double value;
    const char* text;
  };
  const Row rows[] = {
      {0.0, "0.000000000"},
      {2.0, "2.000000000"},
      {1.0 / 3.0, "0.333333333"},
      {-0.5, "-0.500000000"},
      {1234567.123456789, "1234567.123500000"},
      {98765.4321098765, "98765.432110000"},
      {-0.0000000001, "-0.000000000"},
      {1e20, "100000000000000000000.000000000"},
      {3.14159265358979, "3.141592654"},
      {0.0000000005, "0.000000001"},  // half up at the ninth decimal
      {0.00000000049, "0.000000000"},
      {9.99999999996, "10.000000000"},  // 11 digits carry into a new place
      {99999999999.6, "100000000000.000000000"},
      {1.7e38, "170000000000000000000000000000000000000.000000000"},
      {-2.5e-39, "0.000000000"},  // below the range: 0, no sign
      {12345678901234.0, "12345678901000.000000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(Fmt(r.value), r.text);
  }
}

TEST(FormatNumber, DoubleRoundingAtTheNinthDecimal) {
  // 0.12345678949996 has eleven digits 0.12345678950, whose tenth decimal 5
  // then rounds the ninth up: the two roundings are applied one after another.
  EXPECT_EQ(Fmt(0.12345678949996), "0.123456790");
}

TEST(TextToNumber, AcceptsOnlyWholeNumberTexts) {
  struct Row {
    const char* text;
    double value;
  };
  const Row rows[] = {
      {"3.141592654", 3.141592654},
      {"1E38", 1e38},
      {"1E39", 0},
      {"+7", 7},
      {"--7", 0},
      {"1.2.3", 0},
      {"E5", 0},
      {"1E", 0},
      {"", 0},
      {".5", 0.5},
      {"5.", 5},
      {".", 0},
      {"  -2.5E-1", -0.25},
      {" 1.2000000000E+01", 12},
      {"1e2", 100},
      {"2E+3", 2000},
      {"1E64", 0},
      {"1E63", 0},
      {"1E-63", 0},
      {"7 ", 0},
      {"- 7", 0},
      {"1E+", 0},
      {"-1.7E38", -1.7e38},
      {"12345678901234567890", 12345678901234567890.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(TextToNumber(Text255(r.text)).value, MakeReal48(r.value).value);
  }
}

// The values of number texts are those of the library's exact converter
// (which TextToNumber uses for long texts), to the bit.
TEST(TextToNumber, AgreesWithTheLibraryConverter) {
  std::uint32_t seed = 99;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = next(4) == 0 ? "-" : "";
    for (std::uint32_t n = next(12); n > 0; --n) text += static_cast<char>('0' + next(10));
    if (next(3) != 0 || text.empty() || text == "-") {
      text += '.';
      for (std::uint32_t n = 1 + next(12); n > 0; --n) text += static_cast<char>('0' + next(10));
    }
    if (next(2) == 0) {
      text += next(2) == 0 ? "E-" : "E+";
      text += std::to_string(next(40));
    }
    SCOPED_TRACE(text);
    double expected = 0;
    const char* begin = text.c_str() + (text[0] == '-' ? 1 : 0);
    std::from_chars(begin, text.c_str() + text.size(), expected);
    if (text[0] == '-') expected = -expected;
    Real48 want;
    if (!TryMakeReal48(expected, &want)) want = Real48{};
    EXPECT_EQ(TextToNumber(Text255(text)).value, want.value);
  }
}

// The 12 cut digits of a value are those of its exact decimal expansion,
// over the whole range of the 48-bit real.
// Random magnitudes over the whole Real48 range, with 1 to 40 significant
// bits, and the first 12 digits of their exact decimal expansion (cut).
struct Sample {
  double a;
  std::string digits;  // 12
  int exp10;
};
std::vector<Sample> ExactSamples(int count) {
  std::vector<Sample> out;
  std::uint64_t seed = 3;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed >> 11;
  };
  for (int i = 0; i < count; ++i) {
    const int bits = 1 + static_cast<int>(next() % 40);
    const double mantissa = static_cast<double>((next() >> (53 - bits)) | 1);
    const double a = std::ldexp(mantissa, static_cast<int>(next() % 254) - 128 - bits);
    if (a < kReal48Smallest || a >= kReal48Limit) continue;
    char buf[400];
    const auto res =
        std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific, 300);
    *res.ptr = '\0';  // to_chars does not end the text: atoi below must stop at its end
    std::string expected;
    for (const char* p = buf; p < res.ptr && *p != 'e' && expected.size() < 12; ++p) {
      if (*p >= '0' && *p <= '9') expected += *p;
    }
    expected.resize(12, '0');
    out.push_back({a, expected, std::atoi(std::strchr(buf, 'e') + 1)});
  }
  return out;
}

TEST(SignificantDigits, AreTheExactExpansion) {
  for (const Sample& s : ExactSamples(20000)) {
    const double a = s.a;
    const std::string& expected = s.digits;
    const int expected_exp10 = s.exp10;
    char digits[12];
    int exp10 = 0;
    SignificantDigits(a, digits, &exp10);
    std::string got;
    for (char d : digits) got += static_cast<char>('0' + d);
    SCOPED_TRACE(a);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(exp10, expected_exp10);
  }
}

TEST(StoredNumberForm, SeventeenCharactersWithElevenDigits) {
  struct Row {
    double value;
    const char* text;
  };
  const Row rows[] = {
      {0.0, " 0.0000000000E+00"},
      {3.0, " 3.0000000000E+00"},
      {-0.25, "-2.5000000000E-01"},
      {12.5, " 1.2500000000E+01"},
      {1.0 / 3.0, " 3.3333333333E-01"},
      {-1e38, "-1.0000000000E+38"},
      {99999999999.6, " 1.0000000000E+11"},
      {3e-39, " 3.0000000000E-39"},
      {1234567.123456789, " 1.2345671235E+06"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const Text255 t = StoredNumberForm(MakeReal48(r.value));
    EXPECT_EQ(t.size(), 17);
    EXPECT_EQ(t.str(), r.text);
  }
}

TEST(StoredNumberForm, IsTheExactExpansionRoundedHalfUpAtTheTwelfthDigit) {
  for (const Sample& s : ExactSamples(20000)) {
    std::string d = s.digits;
    int exp10 = s.exp10;
    if (d[11] >= '5') {
      int i = 10;
      while (i >= 0 && d[i] == '9') d[i--] = '0';
      if (i >= 0) {
        ++d[i];
      } else {
        d[0] = '1';
        ++exp10;
      }
    }
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    const std::string expected = "-" + d.substr(0, 1) + "." + d.substr(1, 10) + exponent;
    SCOPED_TRACE(s.a);
    EXPECT_EQ(StoredNumberForm(Real48{-s.a}).str(), expected);
  }
}

// Whole numbers of every digit count, at the ends of each and between, with
// both signs: the text as the library writes it with ten decimals, and the
// reading of its digits as the reader finds it in the text.
TEST(StoredNumberForm, WholeNumbersOfEveryLength) {
  std::vector<double> wholes;
  for (int count = 1; count <= 11; ++count) {
    const double low = std::pow(10.0, count - 1);
    for (const double n : {low, 10 * low - 1, 3 * low + 7, 7 * low - 1}) {
      wholes.push_back(n);
      wholes.push_back(-n);
    }
  }
  for (const double x : wholes) {
    SCOPED_TRACE(x);
    char buf[40];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 10);
    std::string expected = (x < 0 ? "-" : " ") + std::string(buf, res.ptr);
    expected[expected.find('e')] = 'E';
    NumberRun digits{};
    const Text255 t = StoredNumberForm(MakeReal48(x), &digits);
    EXPECT_EQ(t.str(), expected);
    const NumberRun read = ReadNumberRun(t.chars + 1, t.chars + t.size());
    EXPECT_TRUE(digits.ok);
    EXPECT_EQ(digits.magnitude, read.magnitude);
  }
}

TEST(FormatNumber, DigitsReadBackWithoutTheTextAsFromTheText) {
  // FormattedRun is the shortcut for reading FormatNumber's digits back.
  for (const Sample& s : ExactSamples(20000)) {
    for (const double x : {s.a, -s.a}) {
      SCOPED_TRACE(x);
      const Text255 text = FormatNumber(Real48{x});
      const int skip = text.chars[0] == '-' ? 1 : 0;
      const NumberRun expected = ReadNumberRun(text.chars + skip, text.chars + text.size());
      int width = 0;
      const NumberRun got = FormattedRun(Real48{x}, &width);
      EXPECT_EQ(width, text.size() - skip);
      EXPECT_EQ(got.ok, expected.ok);
      EXPECT_EQ(got.magnitude, expected.magnitude);
    }
  }
}

TEST(StoredNumberForm, ReadsBackToTheSameElevenDigits) {
  for (double x : {1.0 / 7.0, -123456.789, 2.9e-39, 1.6e38, 0.1}) {
    SCOPED_TRACE(x);
    const Real48 once = TextToNumber(StoredNumberForm(MakeReal48(x)));
    EXPECT_EQ(StoredNumberForm(once), StoredNumberForm(MakeReal48(x)));
  }
}

TEST(ScanHelpers, ReadSignRun) {
  const Text255 t("--+-5");
  int p = 1;
  EXPECT_EQ(ReadSignRun(t, p), -1);
  EXPECT_EQ(p, 5);
  const Text255 end("+-");
  p = 1;
  EXPECT_EQ(ReadSignRun(end, p), -1);
  EXPECT_EQ(p, 3);  // stops past the end without reading there
}

TEST(ScanHelpers, ReadSignedNumber) {
  struct Row {
    const char* text;
    double value;
    int end;
  };
  const Row rows[] = {{"-2E-3*4", -0.002, 6}, {"+-5", -5, 4},   {"*", 0, 1}, {"", 0, 1},
                      {"12", 12, 3},          {"1E+2+", 100, 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    int p = 1;
    EXPECT_EQ(ReadSignedNumber(Text255(r.text), p).value, MakeReal48(r.value).value);
    EXPECT_EQ(p, r.end);
  }
}

TEST(ScanHelpers, TakeTrailingNumber) {
  struct Row {
    const char* text;
    double value;
    const char* rest;
  };
  const Row rows[] = {{"2+3", 3, "2+"}, {"-3", -3, ""},  {"2*-3", -3, "2*"},   {"2E-3", 0.002, ""},
                      {"", 0, ""},      {"5*", 0, "5*"}, {"1-2E+1", 20, "1-"}, {"4--2", -2, "4-"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Text255 t(r.text);
    EXPECT_EQ(TakeTrailingNumber(t, t.size()).value, MakeReal48(r.value).value);
    EXPECT_EQ(t.str(), r.rest);
  }
}

TEST(ScanHelpers, ExtractBracketed) {
  const Text255 t("(1+(2*3))-4");
  int p = 1;
  EXPECT_EQ(ExtractBracketed(t, p).str(), "1+(2*3)");
  EXPECT_EQ(p, 10);
  const Text255 open("(1+(2");  // no matching bracket: stops at the end
  p = 1;
  EXPECT_EQ(ExtractBracketed(open, p).str(), "1+(2");
  EXPECT_EQ(p, open.size() + 1);
}

TEST_F(RealStopsTest, Factorial) {
  EXPECT_EQ(Factorial(Real48{0}).value, 1);
  EXPECT_EQ(Factorial(Real48{1}).value, 1);
  EXPECT_EQ(Factorial(Real48{3.7}).value, 6);
  EXPECT_NEAR(Factorial(Real48{33}).value, 8.68331761881e36, 1e26);
  EXPECT_EQ(StatusOf([] { Factorial(Real48{34}); }), 205);
  EXPECT_EQ(StatusOf([] { Factorial(Real48{-1}); }), 200);
  EXPECT_EQ(Factorial(Real48{65539}).value, 6);         // the integer part modulo 65536
  EXPECT_EQ(Factorial(Real48{2147418115.5}).value, 6);  // 32767 * 65536 + 3, truncated
  EXPECT_EQ(StatusOf([] { Factorial(Real48{4294967299.0}); }), 207);  // not 3!
}

TEST_F(RealStopsTest, RangeAndRounding) {
  EXPECT_EQ(MakeReal48(2e-39).value, 0);
  EXPECT_EQ(MakeReal48(-2e-39).value, 0);
  EXPECT_NE(MakeReal48(3e-39).value, 0);
  EXPECT_EQ(StatusOf([] { MakeReal48(1.71e38); }), 205);
  EXPECT_EQ(StatusOf([] { MakeReal48(-1.71e38); }), 205);
  EXPECT_EQ(StatusOf([] { MakeReal48(1.7e38); }), -1);
  // 40 significant bits: 1 + 2^-40 is not representable, 1 + 2^-39 is.
  EXPECT_EQ(MakeReal48(1.0 + 0x1p-41).value, 1.0);
  EXPECT_EQ(MakeReal48(1.0 + 0x1p-39).value, 1.0 + 0x1p-39);
  EXPECT_EQ(StatusOf([] { (void)(Real48{1} / Real48{0}); }), 200);
}

TEST_F(RealStopsTest, RoundToInt32HalvesAwayFromZero) {
  EXPECT_EQ(RoundToInt32(Real48{2.5}), 3);
  EXPECT_EQ(RoundToInt32(Real48{-2.5}), -3);
  EXPECT_EQ(RoundToInt32(Real48{2.4999}), 2);
  EXPECT_EQ(RoundToInt32(Real48{-2147483648.0}), -2147483647 - 1);
  EXPECT_EQ(RoundToInt32(Real48{2147483647.4}), 2147483647);
  EXPECT_EQ(StatusOf([] { RoundToInt32(Real48{2147483647.5}); }), 207);
  EXPECT_EQ(StatusOf([] { RoundToInt32(Real48{-2147483648.5}); }), 207);
  EXPECT_EQ(Low16(Real48{65537}), 1);
  EXPECT_EQ(Low16(Real48{-1}), 65535);
}

TEST(CaseHelpers, UpperCaseOutsideQuotes) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {{"x\"y\"z", "X\"y\"Z"},
                      {"\"x\"y", "\"x\"Y"},
                      {"a\"b", "A\"b"},
                      {"", ""},
                      {"q", "Q"},
                      {"print \"Hello\"", "PRINT \"Hello\""},
                      {"\xe4z{", "\xe4Z{"},
                      {"\"\"ab\"c\"d\"e", "\"\"AB\"c\"D\"e"},
                      {"`az@AZ[ab\"", "`AZ@AZ[AB\""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(UpperCaseOutsideQuotes(Text255(r.in)).str(), r.out);
  }
}

// Every character value, at every place in a block of eight: only "a"-"z"
// change, quoted runs stay.
TEST(CaseHelpers, UpperCaseChangesOnlyLettersOutsideQuotes) {
  for (const int first : {1, 128}) {
    for (int shift = 0; shift < 8; ++shift) {
      std::string in(static_cast<std::size_t>(shift), 'x');
      for (int c = first; c < first + 127; ++c) {
        if (c != '"') in += static_cast<char>(c);
      }
      std::string want = in;
      for (char& c : want) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      in += "\"abc\"def";
      want += "\"abc\"DEF";
      EXPECT_EQ(UpperCaseOutsideQuotes(Text255(in)).view(), want) << first << " " << shift;
    }
  }
}

TEST(CaseHelpers, LowerCaseText) {
  EXPECT_EQ(LowerCaseText(Text255("AbC\"D\"")).str(), "abc\"d\"");
  EXPECT_EQ(LowerCaseText(Text255("Z@[\xc4")).str(), "z@[\xc4");
}

}  // namespace
}  // namespace vorna::eval
