// Number text and arithmetic helpers: formatting, reading, the scanning
// steps shared by the passes of the evaluator, and the factorial.
#include "eval/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "eval/build.h"
#include "platform/dos/halt.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {
namespace {

__extension__ typedef unsigned __int128 U128;  // NOLINT: exact digits need 128 bits

constexpr bool IsDigit(char c) { return IsDecimalDigit(c); }

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^0 .. 10^22 as 128-bit integers.
constexpr auto kU128PowersOfTen = [] {
  std::array<U128, 23> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// Digits of a value too small for the 128-bit path: the exact expansion from
// the standard library (a double has a terminating decimal expansion).
void SmallSignificantDigits(double a, char (&digits)[12], int* exp10) {
  char buf[256];
  const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 200);
  const char* p = buf;
  int count = 0;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (IsDigit(*p) && count < 12) digits[count++] = static_cast<char>(*p - '0');
  }
  while (count < 12) digits[count++] = 0;
  int e = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, e);
  *exp10 = e;
}

// Rounds 12 cut digits to 11 (half up on the twelfth); may raise exp10.
void RoundToEleven(char (&d)[12], int* exp10) {
  if (d[11] >= 5) {
    int i = 10;
    while (i >= 0 && d[i] == 9) d[i--] = 0;
    if (i >= 0) {
      ++d[i];
    } else {
      d[0] = 1;  // 9.9999999999|5 becomes 1.0000000000 one decade up
      ++*exp10;
    }
  }
  d[11] = 0;
}

}  // namespace

namespace {

// The first 12 decimal digits of m * 2^e (m > 0, without trailing zero
// bits), cut; U is an unsigned type wide enough for m << e when e >= 0 and
// for the fraction times 10 when e < 0 (the caller picks it).
template <typename U>
void ExactDigits(std::uint64_t m, int e, char (&digits)[12], int* exp10) {
  int count = 0;
  char tmp[48];
  if (e >= 0) {
    U n = static_cast<U>(m) << e;
    int len = 0;
    while (n != 0) {
      tmp[len++] = static_cast<char>(n % 10);
      n /= 10;
    }
    *exp10 = len - 1;
    while (count < 12 && len > 0) digits[count++] = tmp[--len];
    while (count < 12) digits[count++] = 0;
    return;
  }
  const int k = -e;
  std::uint64_t whole = k < 64 ? (m >> k) : 0;
  const U mask = (static_cast<U>(1) << k) - 1;
  U frac = static_cast<U>(m) & mask;
  if (whole != 0) {
    int len = 0;
    while (whole != 0) {
      tmp[len++] = static_cast<char>(whole % 10);
      whole /= 10;
    }
    *exp10 = len - 1;
    while (count < 12 && len > 0) digits[count++] = tmp[--len];
  } else {
    *exp10 = 0;
  }
  bool leading = count == 0;
  while (count < 12) {
    if (frac == 0) {  // the rest are zeros (never while leading: a > 0)
      while (count < 12) digits[count++] = 0;
      return;
    }
    frac *= 10;
    const char d = static_cast<char>(frac >> k);
    frac &= mask;
    if (leading) {
      --*exp10;
      if (d == 0) continue;
      leading = false;
    }
    digits[count++] = d;
  }
}

}  // namespace

bool TwelveDigits(double a, std::uint64_t* twelve, int* exp10) {
  const auto pattern = std::bit_cast<std::uint64_t>(a);
  const auto biased = static_cast<int>((pattern >> 52) & 0x7ff);
  if (biased == 0) return false;
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
  const std::uint64_t m = (pattern & kFraction) | (kFraction + 1);
  const int e = biased - 1075;  // a = m * 2^e, m with 53 bits
  // exp10 is floor(top bit * log10 2) or one more; with s = 11 - exp10 the
  // cut digits are the whole part of a * 10^s, which 128 bits hold exactly
  // (m * 10^22 < 2^127, shifted right by less than 128).
  const int estimate = ((e + 52) * 78913) >> 18;
  const int scale = 11 - estimate;
  if (scale < 0 || scale > 22 || e >= 0 || -e >= 128) return false;
  auto t = static_cast<std::uint64_t>((static_cast<U128>(m) * kU128PowersOfTen[scale]) >> -e);
  *exp10 = estimate;
  if (t >= 1000000000000u) {
    t /= 10;
    *exp10 = estimate + 1;
  }
  *twelve = t;
  return true;
}

bool ElevenDigits(double a, std::uint64_t* eleven, int* exp10) {
  std::uint64_t twelve = 0;
  if (!TwelveDigits(a, &twelve, exp10)) return false;
  *eleven = (twelve + 5) / 10;
  if (*eleven == 100000000000u) {
    *eleven /= 10;
    ++*exp10;
  }
  return true;
}

namespace {

// "00" "01" ... "99": two digit characters at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Whether a (>= 0) is a whole number below 2^62: one conversion there and
// back, where std::floor would be a library call.
bool IsSmallWhole(double a) {
  return a < 4611686018427387904.0 && static_cast<double>(static_cast<std::int64_t>(a)) == a;
}

// The `count` decimal digits of n (leading zeros included) into out, two
// at a time.
void SplitDigits(std::uint64_t n, char* out, int count) {
  int i = count;
  for (; i >= 2; i -= 2) {
    const std::uint64_t q = n / 100;
    const auto pair = static_cast<unsigned>(n - q * 100);
    out[i - 2] = static_cast<char>(pair / 10);
    out[i - 1] = static_cast<char>(pair % 10);
    n = q;
  }
  if (i == 1) out[0] = static_cast<char>(n % 10);
}

// The five digit characters of n (< 10^5) into out; zeros (the tail of a
// short whole number) at once.
void FiveDigitChars(std::uint32_t n, char* out) {
  if (n == 0) {
    constexpr std::string_view kZeros = "00000";
    std::memcpy(out, kZeros.data(), kZeros.size());
    return;
  }
  out[0] = static_cast<char>('0' + n / 10000);
  const std::uint32_t rest = n % 10000;
  std::memcpy(out + 1, kDigitPairs + 2 * (rest / 100), 2);
  std::memcpy(out + 3, kDigitPairs + 2 * (rest % 100), 2);
}

}  // namespace

void SignificantDigits(double a, char (&digits)[12], int* exp10) {
  // Whole numbers that 64 bits hold take the digit loop below, which is
  // short for them; most others are cut at once.
  if (std::uint64_t twelve = 0; !IsSmallWhole(a) && TwelveDigits(a, &twelve, exp10)) {
    SplitDigits(twelve, digits, 12);
    return;
  }
  // a = m * 2^e, read from the bits (a > 0 and finite).
  const auto pattern = std::bit_cast<std::uint64_t>(a);
  const auto biased = static_cast<int>((pattern >> 52) & 0x7ff);
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
  std::uint64_t m = biased == 0 ? (pattern & kFraction) : ((pattern & kFraction) | (kFraction + 1));
  int e = (biased == 0 ? 1 : biased) - 1075;
  const int tz = __builtin_ctzll(m);
  m >>= tz;
  e += tz;
  const int bits = 64 - __builtin_clzll(m);
  // 64-bit arithmetic where it holds every step (most values); 128 bits for
  // the rest of the range, and the library's exact expansion for the
  // smallest magnitudes.
  if ((e >= 0 && bits + e <= 64) || (e < 0 && -e <= 60)) {
    ExactDigits<std::uint64_t>(m, e, digits, exp10);
  } else if (e >= 0 || -e <= 120) {
    ExactDigits<U128>(m, e, digits, exp10);  // below 2^128 in the Real48 range
  } else {
    SmallSignificantDigits(a, digits, exp10);
  }
}

namespace {

// The digits of FormatNumber's text for |x| >= 1E-10, without the point:
// 11 significant digits rounded, then rounded again at the ninth decimal.
// Returns how many; the last nine are the decimals.
int FixedPointDigits(double a, char (&out)[64]) {
  char d[12];
  int exp10 = 0;
  SignificantDigits(a, d, &exp10);
  RoundToEleven(d, &exp10);
  // Fixed-point digits from 10^top down to 10^-10 (the deciding place).
  const int top = exp10 > 0 ? exp10 : 0;
  char* const fixed = out + 1;  // out[0]: room for a carry out of the top
  int len = 0;
  for (int place = top; place >= -10; --place) {
    const int i = exp10 - place;
    fixed[len++] = (i >= 0 && i < 11) ? d[i] : 0;
  }
  const char deciding = fixed[--len];
  if (deciding >= 5) {
    int i = len - 1;
    while (i >= 0 && fixed[i] == 9) fixed[i--] = 0;
    if (i >= 0) {
      ++fixed[i];
    } else {
      out[0] = 1;
      return len + 1;
    }
  }
  std::memmove(out, fixed, static_cast<std::size_t>(len));
  return len;
}

}  // namespace

Text255 FormatNumber(Real48 x) {
  Text255 out;
  const double v = x.value;
  if (v < 0) out.Append('-');
  const double a = std::fabs(v);
  // Below 1E-10 even the 11-digit rounding cannot reach the ninth decimal.
  if (a < 1e-10) {
    out.Append("0.000000000");
    return out;
  }
  char digits[64];
  const int count = FixedPointDigits(a, digits);
  for (int i = 0; i < count; ++i) {
    if (i == count - 9) out.Append('.');
    out.Append(static_cast<char>('0' + digits[i]));
  }
  return out;
}

NumberRun FormattedRun(Real48 x, int* width) {
  const double a = std::fabs(x.value);
  if (a < 1e-10) {
    *width = 11;  // "0.000000000"
    return NumberRun{0.0, true};
  }
  // FormatNumber's digits as one integer n, from the twelve cut digits:
  // rounded to eleven, then at the ninth decimal (half up both times).
  std::uint64_t eleven = 0;
  int exp10 = 0;
  if (ElevenDigits(a, &eleven, &exp10) && exp10 <= 8) {
    // The places down to 10^-10, then the rounding at 10^-9. Below 1 the
    // text is "0." and nine decimals; from 1 up its whole part has exp10 + 1
    // digits, one more when the rounding carries into a new place.
    const std::uint64_t places = exp10 >= 0 ? eleven * kDecimalPowers[exp10]
                                            : (-exp10 <= 11 ? eleven / kDecimalPowers[-exp10] : 0);
    const std::uint64_t n = places / 10 + (places % 10 >= 5 ? 1 : 0);
    if (n < (std::uint64_t{1} << 53)) {
      *width = exp10 < 0 ? 11 : exp10 + 11 + (n >= kDecimalPowers[exp10 + 10] ? 1 : 0);
      return NumberRun{static_cast<double>(n) / kPowersOfTen[9], true};
    }
  }
  char digits[64];
  const int count = FixedPointDigits(a, digits);
  *width = count + 1;
  if (count <= 19) {
    std::uint64_t n = 0;
    for (int i = 0; i < count; ++i) n = n * 10 + static_cast<std::uint64_t>(digits[i]);
    // ReadNumberRun's exact shortcut for these digits: an integer and 10^9.
    if (n < (std::uint64_t{1} << 53))
      return NumberRun{static_cast<double>(n) / kPowersOfTen[9], true};
  }
  const Text255 text = FormatNumber(Real48{a});
  return ReadNumberRun(text.chars, text.chars + text.size());
}

namespace {

// The stored form, and its digits' reading only where a caller keeps it.
template <bool kWithDigits>
Text255 StoredForm(Real48 x, NumberRun* digits) {
  Text255 out;
  const double v = x.value;
  if (v == 0.0) {
    out.Append(" 0.0000000000E+00");
    if constexpr (kWithDigits) *digits = NumberRun{0.0, true};
    return out;
  }
  const double a = std::fabs(v);
  if (a < 1e11 && IsSmallWhole(a)) {
    // A whole number: its own digits behind the first, zeros after them,
    // and as its reading itself (the eleven digits scaled back are exact).
    char* const c = out.chars;
    constexpr std::string_view kForm = " 0.0000000000E+00";
    std::memcpy(c, kForm.data(), kForm.size());
    if (v < 0) c[0] = '-';
    // The digits end at `end`, two at a time from the last, with ten zeros
    // behind them: the ten characters after the first digit are copied whole.
    char figures[22] = "           0000000000";
    char* const end = figures + 11;
    char* p = end;
    auto n = static_cast<std::uint64_t>(a);
    for (; n >= 100; n /= 100) {
      p -= 2;
      std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
    }
    if (n >= 10) {
      p -= 2;
      std::memcpy(p, kDigitPairs + 2 * n, 2);
    } else {
      *--p = static_cast<char>('0' + n);
    }
    const auto count = static_cast<int>(end - p);
    c[1] = p[0];
    std::memcpy(c + 3, p + 1, 10);
    if (count == 11) {
      c[15] = '1';  // "E+10"; the template's "0" stands after it
    } else {
      c[16] = static_cast<char>('0' + count - 1);
    }
    out.length = 17;
    if constexpr (kWithDigits) *digits = NumberRun{a, true};
    return out;
  }
  char d[12];
  int exp10 = 0;
  std::uint64_t eleven = 0;  // the digits as one integer, where known
  if (!ElevenDigits(a, &eleven, &exp10)) {
    SignificantDigits(a, d, &exp10);
    RoundToEleven(d, &exp10);
  }
  char* const c = out.chars;
  c[0] = v < 0 ? '-' : ' ';
  c[2] = '.';
  if (eleven != 0) {
    // The first digit, then the other ten as two halves of five, each
    // split with 32-bit arithmetic.
    c[1] = static_cast<char>('0' + eleven / 10000000000u);
    const std::uint64_t rest = eleven % 10000000000u;
    FiveDigitChars(static_cast<std::uint32_t>(rest / 100000), c + 3);
    FiveDigitChars(static_cast<std::uint32_t>(rest % 100000), c + 8);
  } else {
    c[1] = static_cast<char>('0' + d[0]);
    for (int i = 1; i < 11; ++i) c[2 + i] = static_cast<char>('0' + d[i]);
  }
  c[13] = 'E';
  c[14] = exp10 < 0 ? '-' : '+';
  const int e = std::abs(exp10);
  c[15] = static_cast<char>('0' + e / 10);
  c[16] = static_cast<char>('0' + e % 10);
  out.length = 17;
  if constexpr (kWithDigits) {
    // ReadNumberRun's exact shortcut for these digits: 11 digits scaled by
    // 10^(exp10 - 10).
    const int scale = exp10 - 10;
    if (eleven != 0 && scale >= -22 && scale <= 22) {
      const auto whole = static_cast<double>(eleven);
      *digits =
          NumberRun{scale >= 0 ? whole * kPowersOfTen[scale] : whole / kPowersOfTen[-scale], true};
    } else {
      *digits = ReadNumberRun(c + 1, c + 17);
    }
  }
  return out;
}

}  // namespace

Text255 StoredNumberForm(Real48 x, NumberRun* digits) { return StoredForm<true>(x, digits); }

Text255 StoredNumberForm(Real48 x) { return StoredForm<false>(x, nullptr); }

Text255 IntegerText(long long n) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  return Text255(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

namespace {

// The library converter's value of a number whose parts were checked: the
// integer digits, the fraction digits and an exponent below 64 in magnitude.
// False when it does not take them.
bool ConvertDigits(const char* int_start, int int_digits, const char* frac_start, int frac_digits,
                   int exponent, double* d) {
  // A leading zero keeps ".5" plain for the converter; "5." is 5.
  char buf[300];
  int b = 0;
  buf[b++] = '0';
  for (const char* q = int_start; q < int_start + int_digits; ++q) buf[b++] = *q;
  if (frac_digits > 0) {
    buf[b++] = '.';
    for (const char* q = frac_start; q < frac_start + frac_digits; ++q) buf[b++] = *q;
  }
  if (exponent != 0) {
    const int e = exponent < 0 ? -exponent : exponent;
    buf[b++] = 'e';
    if (exponent < 0) buf[b++] = '-';
    if (e >= 10) buf[b++] = static_cast<char>('0' + e / 10);
    buf[b++] = static_cast<char>('0' + e % 10);
  }
  const auto res = std::from_chars(buf, buf + b, *d);
  return res.ec == std::errc() && res.ptr == buf + b;
}

}  // namespace

NumberRun ReadNumberRun(const char* p, const char* end) {
  // One walk over the characters; the text for the library converter is
  // only put together for the rare numbers the exact shortcut cannot take.
  const auto at = [&p, end] { return p < end ? *p : '\0'; };
  NumberRun run{0.0, false};
  const char* const int_start = p;
  std::uint64_t digits = 0;  // all digits as one integer, while they fit
  while (IsDigit(at())) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
  const auto int_digits = static_cast<int>(p - int_start);
  bool point = false;
  const char* frac_start = p;
  int frac_digits = 0;
  if (at() == '.') {
    point = true;
    frac_start = ++p;
    while (IsDigit(at())) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    frac_digits = static_cast<int>(p - frac_start);
  }
  if (int_digits == 0 && !point) return run;
  int exponent = 0;
  if (at() == 'E' || at() == 'e') {
    ++p;
    bool exp_negative = false;
    if (IsSign(at())) exp_negative = *p++ == '-';
    if (!IsDigit(at())) return run;
    int e = 0;
    while (IsDigit(at())) {
      e = e * 10 + (*p++ - '0');
      if (e >= 64) return run;
    }
    exponent = exp_negative ? -e : e;
  }
  if (p != end) return run;
  if (int_digits == 0 && frac_digits == 0) return run;  // a lone point
  if (int_digits + frac_digits <= 19) {
    // Few digits: the integer of all digits and a power of ten that are
    // both exact doubles give the correctly rounded value in one operation,
    // as the converter would.
    const int scale = exponent - frac_digits;
    if (digits < (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
      const auto whole = static_cast<double>(digits);
      run.magnitude = scale >= 0 ? whole * kPowersOfTen[scale] : whole / kPowersOfTen[-scale];
      run.ok = true;
      return run;
    }
  }
  run.ok = ConvertDigits(int_start, int_digits, frac_start, frac_digits, exponent, &run.magnitude);
  return run;
}

Real48 TextToNumber(const Text255& t) {
  const char* p = t.chars;
  const char* const end = p + t.size();
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && IsSign(*p)) negative = *p++ == '-';
  return SignedValue(ReadNumberRun(p, end), negative);
}

int ReadSignRun(const Text255& t, int& p) {
  int sign = 1;
  for (;;) {
    if (t.At(p) == '-') {
      sign = -sign;
      ++p;
    } else if (t.At(p) == '+') {
      ++p;
    } else {
      return sign;
    }
  }
}

int NumberEnd(const Text255& t, int p) {
  if (p < 1 || p > t.size()) return p;
  const char* const first = t.chars + p - 1;
  return p + static_cast<int>(NumberRunEnd(first, t.chars + t.size()) - first);
}

Real48 ReadSignedNumber(const Text255& t, int& p) {
  const int sign = ReadSignRun(t, p);
  const int end = NumberEnd(t, p);
  if (end == p) return Real48{};
  const Real48 value = TextToNumber(t.Copy(p, end - p));
  p = end;
  return sign < 0 ? -value : value;
}

Real48 TakeTrailingNumber(Text255& t, int n) {
  const int e = n;
  while (n >= 1 && (IsNumberChar(t.At(n)) || (IsSign(t.At(n)) && IsExponentLetter(t.At(n - 1))))) {
    --n;
  }
  if (IsSign(t.At(n)) && (n == 1 || IsOperatorBeforeSign(t.At(n - 1)))) --n;
  if (e - n <= 0) return Real48{};
  const Real48 value = TextToNumber(t.Copy(n + 1, e - n));
  t.Delete(n + 1, e - n);
  return value;
}

Text255 ExtractBracketed(const Text255& t, int& p) {
  Text255 collected;
  int depth = 1;
  for (;;) {
    ++p;
    if (p > t.size()) return collected;  // no matching ")": the rest of the text
    const char c = t.At(p);
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ')' && depth == 0) break;
    collected.Append(c);
  }
  ++p;
  return collected;
}

Real48 Factorial(Real48 x) {
  if (x.value < 0) dos::RunError(200);  // 1 / (x - x)
  // The integer part must fit a 32-bit integer before its low 16 bits count.
  const double whole = std::trunc(x.value);
  if (whole > 2147483647.0) dos::RunError(207);
  const long n = static_cast<long>(whole) % 65536;
  Real48 result{1.0};
  for (long i = 2; i <= n; ++i) result = result * Real48{static_cast<double>(i)};
  return result;
}

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
