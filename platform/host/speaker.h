// The PC speaker on the host: a square wave on the audio device when there
// is one, silence otherwise. Never blocks and never fails a program.
#pragma once

namespace vorna::host {

void StartTone(int frequency_hz);
void StopTone();

}  // namespace vorna::host
