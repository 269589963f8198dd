// The console statements: PRINT with its number formatting, CLS, INK, PAPER,
// GOTOXY and BEEP.
#include <cmath>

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
  State().console.output_column = static_cast<std::int16_t>(console::WhereX());
  State().console.output_row = static_cast<std::int16_t>(console::WhereY());
}

void SetItemColour() {
  if (State().console.display_mode == 1) console::TextColor(State().console.ink_colour);
}

}  // namespace

Text255 PrintNumberText(double value) {
  // Whole numbers are written without a decimal point. The test rounds in
  // floating point, so values beyond the 32-bit range print as well.
  const bool whole = value == std::round(value);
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

void PrintItem(const Text255& item) {
  DisplayState& c = State().console;
  if (IsTextExpression(item)) {
    const Text255 text = eval::EvaluateText(SubstituteVariables(item));
    console::SetDirectVideo(false);
    SetItemColour();
    TakeOutputPosition();
    console::GotoXY(c.output_column, c.output_row);
    console::Write(text.view());
    console::Write(" ");
    TakeOutputPosition();
    return;
  }
  // Joined from words: upper case outside quotes already (see NextWord).
  const eval::Real48 value = EvaluateArgument(item);
  console::SetDirectVideo(false);
  SetItemColour();
  console::GotoXY(c.output_column, c.output_row);
  console::Write(PrintNumberText(value.value).view());
  console::Write(" ");
  TakeOutputPosition();
}

bool RunPrint(Text255& word) {
  Text255 items[5];
  for (auto& item : items) {
    item = JoinWordsUntil(word, ";");
    if (AtStatementEnd(word)) break;
  }
  DisplayState& c = State().console;
  if (items[0].empty()) {
    console::SetDirectVideo(false);
    TakeOutputPosition();
    console::GotoXY(c.output_column, c.output_row);
    console::WriteLine();
    TakeOutputPosition();
    return true;
  }
  PrintItem(items[0]);
  for (int k = 1; k < 5; ++k) {
    if (!items[k].empty()) PrintItem(items[k]);
  }
  console::WriteLine();
  TakeOutputPosition();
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
