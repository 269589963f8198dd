// INPUT and its one-line field editor EditLine: a blinking block marker,
// the arrow, Home, End, Backspace and Del keys, insertion of typed
// characters, Enter and Esc to end.
#include "eval/eval.h"
#include "platform/console/console.h"
#include "platform/pc/keyboard.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

constexpr int kScreenColumns = 80;
constexpr int kMarkerShownMs = 37;
constexpr int kMarkerHiddenMs = 47;
// The blank makes the marker two columns wide, so it also covers the next character until the
// field is repainted.
constexpr std::string_view kMarker = "\xB1 ";  // medium shade block, then a blank

constexpr std::uint8_t kKeyEnter = 13;
constexpr std::uint8_t kKeyEscape = 27;
constexpr std::uint8_t kKeyBackspace = 8;
using pc::kScanDelete;
using pc::kScanEnd;
using pc::kScanHome;
using pc::kScanLeft;
using pc::kScanRight;

// The console library gets only the low byte of a position.
void MoveTo(int column, int row) { console::GotoXY(column & 0xFF, row & 0xFF); }

}  // namespace

// Edits text in place: blanks pad it to width for the edit, and trailing blanks are cut at the
// end. Enter and Esc both leave the edited characters in it; only edit_escape tells them apart.
void EditLine(int column, int row, Text255& text, int width) {
  // Counts the characters left of the marker, so the marker at column + position covers character
  // position + 1 of the 1-based text.
  int position = text.size();
  if (text.size() + 1 <= width) {
    while (text.size() < width) text.Append(' ');
  }
  // The loop also ends on 1, so a value left by an earlier Esc would stop this edit after one key.
  State().edit_escape = 0;
  int key = 0;
  do {
    console::TextBackground(State().console.paper_colour);
    console::TextColor(State().console.ink_colour);
    MoveTo(column, row);
    // Insertion can make text longer than width; only the field's part is painted.
    console::Write(text.Copy(1, width).view());
    // The key test closes each cycle: every key shows at least one blink.
    do {
      MoveTo(column + position, row);
      console::Write(kMarker);
      MoveTo(column + position, row);
      console::Delay(kMarkerShownMs);
      // Repainting brings back both characters under the marker. The key test comes after it, so
      // no marker stays on the screen when the edit ends.
      MoveTo(column, row);
      console::Write(text.Copy(1, width).view());
      MoveTo(column + position, row);
      console::Delay(kMarkerHiddenMs);
    } while (!console::KeyPressed());

    key = console::ReadKey();
    if (key == kKeyEscape) {
      State().edit_escape = 1;
    } else if (key == kKeyEnter) {
      // ends the edit
    } else if (key == kKeyBackspace) {
      text.Delete(position, 1);
      text.Append(' ');
      if (position > 0) --position;
    } else if (key == 0) {
      key = console::ReadKey();  // the scan code of an extended key
      switch (key) {
        case kScanLeft:
          if (position > 0) --position;
          break;
        case kScanRight:
          if (position < width - 1) ++position;
          break;
        case kScanHome:
          position = 0;
          break;
        case kScanEnd:
          // Searches back from the right edge: "AB" in a field of 10 gives 2, just behind the B.
          position = width;
          while (text.At(position) == ' ' && position > 0) --position;
          break;
        case kScanDelete:
          text.Append(' ');
          text.Delete(position + 1, 1);
          break;
        default:
          console::GotoXY(1, 1);
          console::WriteChar(static_cast<char>(key));
          break;
      }
    } else {
      // Moves first because Insert counts from 1: with "AB" and position 2, a typed C goes in at
      // 3.
      if (position < width - 1) ++position;
      const char c = static_cast<char>(key);
      text.Insert(std::string_view(&c, 1), position);
    }
  } while (key != kKeyEnter && State().edit_escape != 1);
  while (!text.empty() && text.At(text.size()) == ' ') text.Delete(text.size(), 1);
}

bool RunInput(Text255& word) {
  const Text255 rest = JoinRemainingWords(word);
  if (const int open_quote = rest.Find('"'); open_quote > 0) {
    const int close_quote = rest.Find('"', open_quote + 1);
    // For "Age",A the quotes are at 1 and 5, so Copy(2, 3) gives Age; the comma at 6 leaves A as
    // the name.
    const Text255 prompt =
        close_quote > 0 ? rest.Copy(open_quote + 1, close_quote - open_quote - 1) : Text255();
    console::SetDirectVideo(false);
    console::Write(prompt.view());
    console::Write(" ");
  }
  const int comma = rest.Find(',');
  Text255 name = comma > 0 ? rest.From(comma + 1) : rest;
  TrimSpaces(name);
  name = eval::UpperCaseOutsideQuotes(name);

  console::SetDirectVideo(false);
  const int column = console::WhereX();
  const int row = console::WhereY();
  Text255 typed;
  // From column 10 the width is 70: typing moves the marker to column 79 at most, and its blank
  // still fits in column 80.
  EditLine(column, row, typed, kScreenColumns - column);

  if (const int open = name.Find('['); open > 0) {
    const int close = name.Find(']');
    const Text255 index = name.Copy(open + 1, close - open - 1);
    const std::int32_t n = eval::RoundToInt32(eval::EvaluateNumeric(SubstituteVariables(index)));
    // The copy keeps the "[": with I = 2, A[I+1] becomes A[3], the element name to store under.
    Text255 element = name.Copy(1, open);
    element.Append(eval::IntegerText(n));
    element.Append(']');
    name = element;
  }
  // The typed line is evaluated as an expression, not stored as it stands: 2+3 for a numeric name
  // stores 5.
  const Text255 value = name.Contains('$') ? eval::EvaluateText(typed)
                                           : eval::StoredNumberForm(eval::EvaluateNumeric(typed));
  SetVariable(name, value);
  console::GotoXY(1, console::WhereY() + 1);
  return true;
}

}  // namespace vorna::runtime
