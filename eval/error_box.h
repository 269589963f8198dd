// How the numeric evaluator reports a faulty expression: the expression_ok
// flag, the shortened scan, and the modal error box that saves the text
// screen to "SCREEN_2.BIN", draws a framed message and puts the screen back
// after a key. The box acts only while error_box_enabled is on (it starts off).
#pragma once

#include <cstdint>

#include "eval/build.h"
#include "eval/eval_state.h"  // IWYU pragma: export
#include "platform/common/text.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

// Start-up of the evaluator's modules: the error globals get their start
// values and the loudspeaker is switched off.
void StartEvaluator();

// The file the box saves the screen to, in the current directory.
inline constexpr const char* kScreenSaveFile = "SCREEN_2.BIN";

// Reports the fault at position p of t: the 10 characters from p - 5 and
// " error." go to the box, expression_ok is cleared and p moves past the end.
void ReportSyntaxError(const Text255& t, int& p);
// The message of such a report.
Text255 SyntaxErrorMessage(const Text255& t, int p);
void ShowErrorBox(const Text255& message);
// Frame from (left, top) to (right, bottom_plus_one - 1).
void DrawErrorFrame(int left, int top, int right, int bottom_plus_one);
// Stores s with the current attribute straight into text memory from the
// cursor on, without moving the cursor; scrolls the memory at the bottom.
void WriteDirect(const Text255& s);

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
