// The graphics statements: SCREEN switches between the text screen and the
// 640 x 480 graphics screen; LINE, RECTANGLE, CIRCLE and POINT/PIXEL draw in
// the ink colour while graphics mode is on.
#include "eval/eval.h"
#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

constexpr int kTextScreenMode = 3;
constexpr int kGraphicsScreenMode = 11;

// Coordinates use the low 16 bits of the rounded value.
int Coordinate(const Text255& text) {
  return static_cast<std::int16_t>(eval::RoundToInt32(eval::EvaluateNumeric(text)));
}

// The last argument of LINE, RECTANGLE and CIRCLE: words up to and with the
// next "," (it stays part of the text), or to the end.
Text255 JoinWordsThroughComma(Text255& word) {
  Text255 joined;
  do {
    NextWord(word);
    joined.Append(word);
  } while (!word.empty() && word != ",");
  return joined;
}

void StartGraphics() {
  graphics::InitGraph(graphics::kVga, graphics::kVgaHigh, "");
  graphics::SetTextStyle(0, 0, 1);
  graphics::SetBkColor(State().console.paper_colour);
  graphics::ClearDevice();
  graphics::SetColor(State().console.ink_colour);
}

bool DrawingOn() { return State().console.display_mode == 0; }

}  // namespace

bool RunScreen(Text255& word) {
  NextWord(word);
  const auto mode = static_cast<std::uint16_t>(RoundArgument(eval::UpperCaseOutsideQuotes(word)));
  if (mode == kTextScreenMode) {
    // The console's text mode also releases the graphics library.
    console::TextMode();
    console::TextBackground(State().console.paper_colour);
    console::TextColor(State().console.ink_colour);
    console::ClrScr();
    State().console.display_mode = 1;
  } else if (mode == kGraphicsScreenMode) {
    StartGraphics();
    graphics::ClearDevice();
    State().console.display_mode = 0;
  }
  return true;
}

namespace {

// LINE and RECTANGLE: x1 , y1 , x2 , y2.
void ReadFourCoordinates(Text255& word, int (&xy)[4]) {
  Text255 texts[4];
  texts[0] = SubstituteVariables(JoinWordsUntil(word, ","));
  texts[1] = SubstituteVariables(JoinWordsUntil(word, ","));
  texts[2] = SubstituteVariables(JoinWordsUntil(word, ","));
  texts[3] = SubstituteVariables(JoinWordsThroughComma(word));
  for (int i = 0; i < 4; ++i) xy[i] = Coordinate(texts[i]);
}

}  // namespace

bool RunLine(Text255& word) {
  int xy[4];
  ReadFourCoordinates(word, xy);
  if (DrawingOn()) {
    graphics::SetColor(State().console.ink_colour);
    graphics::Line(xy[0], xy[1], xy[2], xy[3]);
  }
  return true;
}

bool RunRectangle(Text255& word) {
  int xy[4];
  ReadFourCoordinates(word, xy);
  if (DrawingOn()) {
    graphics::SetColor(State().console.ink_colour);
    graphics::Rectangle(xy[0], xy[1], xy[2], xy[3]);
  }
  return true;
}

bool RunCircle(Text255& word) {
  const Text255 x = SubstituteVariables(JoinWordsUntil(word, ","));
  const Text255 y = SubstituteVariables(JoinWordsUntil(word, ","));
  const Text255 radius = SubstituteVariables(JoinWordsThroughComma(word));
  const int cx = Coordinate(x);
  const int cy = Coordinate(y);
  const int r = Coordinate(radius);
  if (DrawingOn()) {
    graphics::SetColor(State().console.ink_colour);
    graphics::Circle(cx, cy, r);
  }
  return true;
}

bool RunPoint(Text255& word) {
  const Text255 x = SubstituteVariables(JoinWordsUntil(word, ","));
  const Text255 y = SubstituteVariables(JoinWordsUntil(word, ","));
  const int px = Coordinate(x);
  const int py = Coordinate(y);
  if (DrawingOn()) {
    graphics::SetColor(State().console.ink_colour);
    graphics::Line(px, py, px, py);
  }
  return true;
}

}  // namespace vorna::runtime
