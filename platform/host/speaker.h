// The PC speaker on the host: a square wave on the sound device while a tone
// is on. ALSA is loaded at run time; without it, or without a device, tones
// are silent and cost almost nothing.
#pragma once

namespace vorna::host {

// Starts (or changes) the tone; returns at once. 18 Hz and below: silence.
void StartTone(int frequency_hz);
void StopTone();
// Whether a sound device was found (false until the first tone tried one).
bool SpeakerAvailable();

}  // namespace vorna::host
