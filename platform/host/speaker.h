// The PC speaker on the host: a square wave on the sound device while a tone
// is on, played by the helper program vorna-speaker. Without the helper, or
// without a device, tones are silent and cost almost nothing.
#pragma once

#include <string>

namespace vorna::host {

// Starts (or changes) the tone; returns at once. 18 Hz and below: silence.
void StartTone(int frequency_hz);
void StopTone();
// Whether the helper found a sound device (false until it has tried one).
bool SpeakerAvailable();

// Plays tones through the program at `path` from now on (tests give a
// recorder); the helper started before, if any, is let go.
void UseSpeakerProgram(const std::string& path);

}  // namespace vorna::host
