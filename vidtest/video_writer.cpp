// The video writer test bench.
#include "vidtest/video_writer.h"

#include "eval/eval.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"

namespace vorna::vidtest {

namespace {

WriterState g_default_writer;

constexpr int kRowBytes = pc::kTextColumns * 2;
constexpr int kBottomRowOffset = (pc::kTextRows - 1) * kRowBytes;  // 3840
constexpr int kDarkGrey = 8;
constexpr char kBackslash = '\\';

Text255 DecimalText(int n) { return eval::IntegerText(n); }

// A space in the current attribute in every cell of the bottom row.
void BlankBottomRow() {
  const std::uint8_t attr = console::TextAttr();
  for (int offset = kBottomRowOffset; offset < pc::kTextBytes; offset += 2) {
    pc::PokeByte(pc::FarPtr{Writer().video_segment, static_cast<std::uint16_t>(offset)}, ' ');
    pc::PokeByte(pc::FarPtr{Writer().video_segment, static_cast<std::uint16_t>(offset + 1)}, attr);
    console::NoteDirectStore(Writer().video_segment, static_cast<std::uint16_t>(offset));
  }
}

void Beep() {
  console::Sound(kBeepHighHz);
  console::Delay(kBeepHighMs);
  console::Sound(kBeepLowHz);
  console::Delay(kBeepLowMs);
  console::NoSound();
}

// One column right, or to column 1 of the next row from column 80; a move
// below the last row is ignored by the console.
void AdvanceCursor() {
  const int x = console::WhereX();
  const int y = console::WhereY();
  if (x == pc::kTextColumns) {
    console::GotoXY(1, y + 1);
  } else {
    console::GotoXY(x + 1, y);
  }
}

}  // namespace

WriterState* detail::g_writer = &g_default_writer;

void Poke() {
  pc::PokeByte(pc::FarPtr{Writer().video_segment, Writer().poke_address},
               static_cast<std::uint8_t>(Writer().poke_byte & 0xFF));
  console::NoteDirectStore(Writer().video_segment, Writer().poke_address);
}

void SetPokeAddress(const Text255& text) {
  Writer().poke_address = eval::Low16(eval::EvaluateNumeric(text));
}
void SetPokeByte(const Text255& text) {
  Writer().poke_byte = eval::Low16(eval::EvaluateNumeric(text));
}
void SetPokeByte(char c) { Writer().poke_byte = static_cast<std::uint8_t>(c); }

void WriteEscaped(const Text255& text) {
  Text255 work = text;
  if (work.empty()) return;
  std::uint16_t p =
      static_cast<std::uint16_t>((console::WhereY() - 1) * kRowBytes + (console::WhereX() - 1) * 2);
  SetPokeAddress(DecimalText(p));
  int i = 1;
  while (i <= work.size()) {
    const char c = work.At(i);
    if (c == '\0' && i > 1) break;  // a NUL ends the text early
    int step = 1;
    if (c == kBackslash && i < work.size()) {
      step = 2;
      switch (work.At(i + 1)) {
        case kBackslash:
          SetPokeByte(kBackslash);
          Poke();
          break;
        case 't':
          // Eight spaces in place of the escape; the first cell keeps its
          // character, the next seven are written as spaces.
          work.Delete(i, 2);
          work.Insert("        ", i);
          step = 1;
          break;
        case 'b':
          Beep();
          break;
        case 'n':
          // A line feed: one row down, writing goes on in the next column.
          p = static_cast<std::uint16_t>(p + kRowBytes);
          if (p >= pc::kTextBytes) BlankBottomRow();
          break;
        default:
          break;
      }
    } else {
      SetPokeByte(c);  // also a backslash that ends the text: written as itself
      Poke();
    }
    AdvanceCursor();
    ++p;
    SetPokeAddress(DecimalText(p));
    SetPokeByte(DecimalText(console::TextAttr()));
    Poke();
    ++p;
    SetPokeAddress(DecimalText(p));
    i += step;
  }
}

Text255 WholeNumberText(double value) {
  // Width 11, no decimals: the 11-digit value rounded half away from zero.
  const Text255 fixed = eval::FormatNumber(eval::Real48{value});
  const int point = fixed.Find('.');
  Text255 whole = fixed.Copy(1, point - 1);
  if (fixed.At(point + 1) >= '5') {
    int k = whole.size();
    while (k >= 1 && whole.At(k) == '9') whole.Set(k--, '0');
    if (k >= 1 && whole.At(k) != '-') {
      whole.Set(k, static_cast<char>(whole.At(k) + 1));
    } else {
      whole.Insert("1", k + 1);
    }
  }
  if (whole == std::string_view("-0")) whole = Text255("0");
  return whole;
}

void EvaluateAndShow(const Text255& text) {
  WriteEscaped(WholeNumberText(eval::EvaluateNumeric(text).value));
}

void RunVidtest() {
  console::Init();
  eval::StartEvaluator();
  console::ClrScr();
  console::GotoXY(1, 1);
  console::TextColor(kDarkGrey);
  WriteEscaped(Text255(kSampleText));
  EvaluateAndShow(Text255("1+1+1+1"));
  (void)console::ReadLine();
}

}  // namespace vorna::vidtest
