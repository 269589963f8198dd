// Recording what a program shows, with its timing, as an asciicast (version
// 2) file that `asciinema play` plays back: the machine's screen painted
// for an 80 x 25 terminal at every frame the console presents, stamped with
// the console's clock (the counting clock's in virtual time). Works with or
// without a terminal.
#pragma once

#include <string>

namespace vorna::console {

// Starts recording to `path` (made anew); false with the reason when it
// cannot be written. console::Init starts one from $VORNA_RECORD, which it
// then removes from the environment so that SHELL children do not write
// over it.
bool StartRecording(const std::string& path, std::string* error);
namespace internal {
// Whether a recording is open, kept beside the recorder's file: every output
// call asks (MaybePresent), so the answer is one load.
extern bool g_recording;
}  // namespace internal
inline bool Recording() { return internal::g_recording; }
// Records the screen as it is now; unless `now`, at most one frame per
// 1/30 s of the clock.
void RecordFrame(bool now);
// Records the last frame and closes the file.
void StopRecording();

}  // namespace vorna::console
