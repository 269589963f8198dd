// The console statements: PRINT with its number formatting, CLS, INK, PAPER,
// GOTOXY and BEEP.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "eval/eval.h"
#include "eval/number_text.h"
#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

constexpr int kPrintWidth = 7;
constexpr int kPrintDecimals = 5;
constexpr int kSignificantDigits = 11;

void TakeOutputPosition() {
  const console::CursorPosition at = console::WhereXY();
  State().console.output_column = static_cast<std::int16_t>(at.column);
  State().console.output_row = static_cast<std::int16_t>(at.row);
}

// IsTextExpression, with its usual answer for a short item (no quote, no
// "$": a number) found in one pass over the characters.
bool IsTextItem(const Text255& item) {
  for (int i = 0; i < item.size(); ++i) {
    if (item.chars[i] == '"' || item.chars[i] == '$') return IsTextExpression(item);
  }
  return false;
}

void SetItemColour() {
  if (State().console.display_mode == 1) console::TextColor(State().console.ink_colour);
}

}  // namespace

// The digits one at a time: for the magnitudes ElevenDigits does not take,
// and the reference the quicker paths are held to.
Text255 DigitWalkText(double value, bool whole) {
  const int decimals = whole ? 0 : kPrintDecimals;
  // Decimal digits of the magnitude, rounded (half up) to 11 significant
  // digits: digit[i] has the place value 10^(exp10 - i).
  int digit[kSignificantDigits] = {};
  int exp10 = 0;
  const double magnitude = std::fabs(value);
  if (magnitude != 0.0) {
    char cut[12];
    eval::SignificantDigits(magnitude, cut, &exp10);
    for (int i = 0; i < kSignificantDigits; ++i) digit[i] = static_cast<unsigned char>(cut[i]);
    if (static_cast<unsigned char>(cut[kSignificantDigits]) >= 5) {
      int i = kSignificantDigits - 1;
      while (i >= 0 && digit[i] == 9) digit[i--] = 0;
      if (i >= 0) {
        ++digit[i];
      } else {
        digit[0] = 1;
        ++exp10;
      }
    }
  }
  // Places from the highest integer place down to the last decimal, then
  // one more rounding (half up) at the last decimal.
  const int high = std::max(exp10, 0);
  const int low = -decimals;
  int places[64] = {};  // places[k]: place value 10^(high - k)
  const int count = std::min(high - low + 1, 63);
  for (int k = 0; k < count; ++k) {
    const int i = exp10 - (high - k);
    places[k + 1] = (magnitude != 0.0 && i >= 0 && i < kSignificantDigits) ? digit[i] : 0;
  }
  const int next = exp10 - (low - 1);
  if (magnitude != 0.0 && next >= 0 && next < kSignificantDigits && digit[next] >= 5) {
    int k = count;
    while (k >= 1 && places[k] == 9) places[k--] = 0;
    ++places[k];  // k may be 0: a new leading place
  }
  Text255 body;
  if (value < 0) body.Append('-');
  const int integer_places = high + 1;  // places[1 .. integer_places], places[0] the carry
  int k = places[0] != 0 ? 0 : 1;
  while (k < integer_places && places[k] == 0) ++k;  // leading zeros, keeping one digit
  for (; k <= integer_places; ++k) body.Append(static_cast<char>('0' + places[k]));
  if (decimals > 0) {
    body.Append('.');
    for (k = integer_places + 1; k <= count; ++k) body.Append(static_cast<char>('0' + places[k]));
  }
  Text255 out;
  for (int pad = body.size(); pad < kPrintWidth; ++pad) out.Append(' ');
  out.Append(body);
  return out;
}

namespace {

// "00", "01" ... "99".
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The printed form of `fixed`, a count of 10^-decimals, with its sign, padded
// on the left to the print width. Written right to left (digits, then the
// sign) into a scratch block whose last eight bytes start as blanks, then
// copied as one block of 32 bytes: at most 20 digits, ".", 5 decimals and
// the sign. The copy starts at most kPrintWidth before the end, so the
// block reaches 32 bytes past that place.
Text255 FixedText(bool negative, std::uint64_t fixed, int decimals) {
  static_assert(kPrintWidth <= 8);
  constexpr int kEnd = 40;
  char scratch[kEnd - kPrintWidth + 32];
  static_assert(sizeof scratch >= kEnd + 8);
  std::memset(scratch + kEnd - 8, ' ', 8);
  std::memset(scratch + kEnd, 0, sizeof scratch - kEnd);  // read by the copy, never shown
  char* p = scratch + kEnd;
  std::uint64_t whole = fixed;
  if (decimals > 0) {
    whole = fixed / 100000;
    std::uint64_t fraction = fixed - whole * 100000;
    // Five decimals, leading zeros kept.
    for (int i = 0; i < kPrintDecimals; ++i) {
      *--p = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    *--p = '.';
  }
  // Two digits a step, from the table of "00" to "99".
  while (whole >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * whole, 2);
  } else {
    *--p = static_cast<char>('0' + whole);
  }
  if (negative) *--p = '-';
  const char* const from = std::min<const char*>(p, scratch + kEnd - kPrintWidth);
  Text255 out;
  std::memcpy(out.chars, from, 32);
  out.length = static_cast<std::uint8_t>(scratch + kEnd - from);
  return out;
}

}  // namespace

Text255 PrintNumberText(double value) {
  // Whole numbers are written without a decimal point. The test rounds in
  // floating point, so values beyond the 32-bit range print as well.
  const double magnitude = std::fabs(value);
  // A whole number of at most 11 digits is its own digits (the rounding to
  // 11 significant digits leaves it as it is); the test is one conversion
  // there and back.
  if (magnitude < 1e11 && static_cast<double>(static_cast<std::int64_t>(magnitude)) == magnitude) {
    return FixedText(value < 0, static_cast<std::uint64_t>(magnitude), 0);
  }
  const bool whole = value == std::round(value);
  // Rounded (half up) to 11 significant digits: the last has the place
  // value 10^(exp10 - 10).
  std::uint64_t eleven = 0;
  int exp10 = 0;
  if (!eval::ElevenDigits(magnitude, &eleven, &exp10)) return DigitWalkText(value, whole);
  // Then rounded (half up) at the last decimal printed: `cut` digits go.
  const int decimals = whole ? 0 : kPrintDecimals;
  const int cut = 10 - exp10 - decimals;
  std::uint64_t fixed = 0;
  if (cut <= 0) {
    fixed = eleven * eval::kDecimalPowers[-cut];
  } else if (cut <= 11) {
    fixed = eleven / eval::kDecimalPowers[cut];
    if ((eleven / eval::kDecimalPowers[cut - 1]) % 10 >= 5) ++fixed;
  }
  return FixedText(value < 0, fixed, decimals);
}

namespace {

// An item's printed text, the blank after it and, for the last item, the
// line end: as the three writes would make them.
void WriteItem(Text255& shown, bool line_end) {
  if (shown.size() < Text255::kCapacity) {
    shown.Append(' ');
    console::WriteParts(shown.view(), shown.size() - 1U, line_end);
    return;
  }
  console::Write(shown.view());
  console::Write(" ");
  if (line_end) console::WriteLine();
}

}  // namespace

void PrintItem(const Text255& item, bool line_end) {
  DisplayState& c = State().console;
  Text255 shown;
  // A lone stored name holding a number has no quote and no "$": no text
  // item, so it is tried first.
  eval::Real48 value;
  const bool lone_number = LoneNameAsNumber(item, &value);
  if (!lone_number && IsTextItem(item)) {
    shown = eval::EvaluateText(SubstituteVariables(item));
    console::SetDirectVideo(false);
    SetItemColour();
    TakeOutputPosition();
  } else {
    // Joined from words: upper case outside quotes already (see NextWord).
    if (!lone_number) value = EvaluateArgument(item);
    console::SetDirectVideo(false);
    SetItemColour();
    shown = PrintNumberText(value.value);
  }
  console::GotoXY(c.output_column, c.output_row);
  WriteItem(shown, line_end);
  TakeOutputPosition();
}

bool RunPrint(Text255& word) {
  // Up to five items, all joined before the first is printed. The first is
  // made in its place (most statements have one item).
  const Text255 first = JoinWordsUntil(word, ";");
  Text255 more[4];
  int last = -1;  // the last item of `more` that is not empty
  if (!AtStatementEnd(word)) {
    for (int i = 0; i < 4; ++i) {
      more[i] = JoinWordsUntil(word, ";");
      if (!more[i].empty()) last = i;
      if (AtStatementEnd(word)) break;
    }
  }
  DisplayState& c = State().console;
  if (first.empty()) {
    console::SetDirectVideo(false);
    TakeOutputPosition();
    console::GotoXY(c.output_column, c.output_row);
    console::WriteLine();
    TakeOutputPosition();
    return true;
  }
  PrintItem(first, last < 0);
  for (int i = 0; i <= last; ++i) {
    if (!more[i].empty()) PrintItem(more[i], i == last);
  }
  return true;
}

void ClearScreen() {
  const DisplayState& c = State().console;
  if (c.display_mode == 1) {
    console::TextBackground(c.paper_colour);
    console::TextColor(c.ink_colour);
    console::ClrScr();
  } else {
    graphics::SetBkColor(c.paper_colour);
    graphics::ClearDevice();
    graphics::SetColor(c.ink_colour);
  }
}

bool RunCls(Text255& /*word*/) {
  ClearScreen();
  return true;
}

bool RunInk(Text255& word) {
  NextWord(word);
  const std::int32_t n = RoundArgument(eval::UpperCaseOutsideQuotes(word));
  State().console.ink_colour = static_cast<std::int16_t>(n % 16);
  if (State().console.display_mode == 1) {
    console::TextColor(n & 0xFF);
  } else {
    graphics::SetColor(static_cast<std::uint16_t>(n));
  }
  return true;
}

bool RunPaper(Text255& word) {
  NextWord(word);
  const std::int32_t n = RoundArgument(eval::UpperCaseOutsideQuotes(word));
  State().console.paper_colour = static_cast<std::int16_t>(n % 16);
  if (State().console.display_mode == 1) {
    console::TextBackground(n & 0xFF);
  } else {
    graphics::SetBkColor(static_cast<std::uint16_t>(n));
  }
  return true;
}

bool RunGotoXY(Text255& word) {
  const Text255 x_text = JoinWordsUntil(word, ",");
  const Text255 y_text = JoinWordsUntil(word, ",");
  const std::int32_t x = RoundArgument(x_text);
  const std::int32_t y = RoundArgument(y_text);
  console::SetDirectVideo(false);
  State().console.output_column = static_cast<std::int16_t>(x);
  State().console.output_row = static_cast<std::int16_t>(y);
  console::GotoXY(x & 0xFF, y & 0xFF);
  return true;
}

bool RunBeep(Text255& word) {
  const Text255 frequency_text = JoinWordsUntil(word, ",");
  const Text255 duration_text = JoinRemainingWords(word);
  const auto frequency_hz = static_cast<std::uint16_t>(RoundArgument(frequency_text));
  const auto duration_ms = static_cast<std::uint16_t>(RoundArgument(duration_text));
  console::Sound(frequency_hz);
  console::Delay(duration_ms);
  console::NoSound();
  return true;
}

}  // namespace vorna::runtime
