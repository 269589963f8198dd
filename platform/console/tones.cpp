// The speaker and time: the tone sounding (played on a terminal, logged for
// tests through VORNA_TONE_LOG) and delays, which let piped keys through
// and watch the terminal while they wait.
#include <cstdio>
#include <cstdlib>

#include "platform/console/console.h"
#include "platform/console/console_state.h"
#include "platform/console/terminal_port.h"
#include "platform/pc/keyboard.h"

namespace vorna::console {
namespace internal {
namespace {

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

// A pause on the counting clock takes no time, so a program that pauses
// until a key comes (INPUT's blink) would spin while a person thinks or a
// pipe's writer is slow. Waiting for that other party is real: up to 1 ms
// each pause, and no wait when a key is there already.
void WaitBrieflyForKeys() {
  auto& s = S();
  if (s.source == KeySource::kTerminal) {
    ReadInput(1);
    FeedTerminalKeys();
  } else if (s.source == KeySource::kPipe && s.kb.queued.empty() && !s.input_eof) {
    Terminal().wait_input(1);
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
  const TerminalPort& port = Terminal();
  const std::int64_t until = port.now_ns() + std::int64_t{duration_ms} * 1'000'000;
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
    const std::int64_t left_ns = until - port.now_ns();
    if (left_ns <= 0) break;
    if (s.source == KeySource::kTerminal && !port.counting_clock) {
      // Keys typed during the pause go in as they come (rounded up: a
      // timeout of 0 would spin).
      ReadInput(static_cast<int>((left_ns + 999'999) / 1'000'000));
      FeedTerminalKeys();
    } else {
      if (port.counting_clock) WaitBrieflyForKeys();
      port.sleep_ns(left_ns);
    }
  }
}

}  // namespace vorna::console
