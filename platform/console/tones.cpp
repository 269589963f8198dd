// The speaker and time: the tone sounding (played on a terminal, logged for
// tests through VORNA_TONE_LOG) and delays, which let piped keys through
// and watch the terminal while they wait.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/console/console.h"
#include "platform/console/console_state.h"
#include "platform/console/terminal_port.h"
#include "platform/pc/keyboard.h"

namespace vorna::console {
namespace internal {
namespace {

using Clock = std::chrono::steady_clock;

void StopTone() {
  auto& s = S();
  if (!s.tone_on) return;
  s.tone_on = false;
  if (s.on_terminal) Terminal().stop_tone();
  if (const char* log = std::getenv("VORNA_TONE_LOG"); log != nullptr && *log != '\0') {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%d %ld\n", s.tone_hz, s.tone_ms);
      std::fclose(f);
    }
  }
}

}  // namespace
}  // namespace internal

using namespace internal;

// ---- Speaker and time ---------------------------------------------------------------------

void Sound(int frequency_hz) {
  auto& s = S();
  StopTone();
  if (frequency_hz <= 18) return;  // the timer divisor would not fit 16 bits: silence
  s.tone_on = true;
  s.tone_hz = frequency_hz;
  s.tone_ms = 0;
  // Only a program on a terminal sounds: scripts and tests stay quiet.
  if (s.on_terminal) Terminal().start_tone(1193181 / (1193181 / frequency_hz));
}

void NoSound() { StopTone(); }

void Delay(int duration_ms) {
  auto& s = S();
  if (duration_ms < 0) duration_ms = 0;
  if (s.tone_on) s.tone_ms += duration_ms;
  FlushTranscript();
  PresentNow(true);
  const auto until = Clock::now() + std::chrono::milliseconds(duration_ms);
  // A pause lets one piped key through, and only into an empty buffer: a
  // program that pauses often (the line editor's blink) never gets ahead of
  // the keys it reads.
  if (s.source == KeySource::kPipe && s.kb.bios.empty() && !s.kb.has_pending_scan) {
    ReleasePipedKey(false);
  }
  if (s.kb.bios.empty() && InputExhausted()) {
    // The end of the input is an Enter for a program that pauses and then
    // looks for a key (the line editor's blink loop), as for one that blocks.
    host::KeyEvent enter;
    enter.ascii = 13;
    enter.scan = pc::kScanEnter;
    Type(enter);
  }
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    if (s.source == KeySource::kTerminal) {
      ReadInput(static_cast<int>(left));
      FeedTerminalKeys();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
  }
}

}  // namespace vorna::console
