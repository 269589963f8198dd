// Keys: decoded from the terminal or a pipe into the host queue, typed
// through the keyboard interrupt into the 64-key BIOS buffer, and read by
// the program (key, key pressed, line input, break check).
#include "platform/pc/keyboard.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/common/halt.h"
#include "platform/console/console.h"
#include "platform/console/console_state.h"
#include "platform/console/terminal_port.h"
#include "platform/host/keys.h"
#include "platform/pc/busy.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace vorna::console {
namespace internal {
namespace {

// Callers make room first; a full buffer drops the key.
void Buffer(const host::KeyEvent& k) { S().kb.bios.Push(k); }

}  // namespace

// A key typed: shift byte in step, press (and release) through the keyboard
// interrupt, then into the BIOS buffer unless a hook consumed it.
void Type(const host::KeyEvent& k) {
  auto& s = S();
  pc::StoreByteAtomic(pc::kShiftState, k.shift);
  const bool pass = pc::KeyboardInterrupt(k.scan, k.ascii);
  pc::StoreByteAtomic(pc::kShiftState, 0);
  pc::KeyboardInterrupt(static_cast<std::uint8_t>(k.scan | pc::kScanReleased), 0);
  if (!pass) return;
  if (k.ascii == 3 && s.break_check) {
    WriteLine("^C");
    throw dos::Halt{128 + SIGINT, SIGINT};
  }
  Buffer(k);
}

namespace {

constexpr std::uint8_t kCtrlZ = 26;

void Enqueue(const host::KeyEvent* keys, std::size_t n) {
  auto& s = S();
  for (std::size_t i = 0; i < n; ++i) {
    // Ctrl-C from the terminal breaks at once, past keys still queued.
    if (keys[i].ascii == 3 && s.break_check && s.source == KeySource::kTerminal) {
      Type(keys[i]);  // ends the program unless a keyboard hook consumed it
      continue;
    }
    // Raw mode reads Ctrl-Z as a byte; at a terminal it means what it means
    // to every other program there: stop (and go on at `fg`).
    if (keys[i].ascii == kCtrlZ && keys[i].shift == pc::kShiftCtrl &&
        s.source == KeySource::kTerminal) {
      if (Terminal().suspend != nullptr) {
        // The speaker is quiet while the program is stopped.
        const bool sounding = s.tone_on && s.on_terminal;
        if (sounding) Terminal().stop_tone();
        Terminal().suspend();  // returns once the program goes on
        if (sounding) Terminal().start_tone(1193181 / (1193181 / s.tone_hz));
      }
      continue;
    }
    if (!s.kb.queued.Push(keys[i])) return;  // ReadInput leaves room: never reached
  }
}

}  // namespace

host::KeyEvent Dequeue() { return S().kb.queued.Pop(); }

// Reads what stdin holds (waiting up to timeout_ms) into the host queue;
// returns false at EOF. Reads nothing while the queue could not take a whole
// read: the bytes then wait in the kernel.
bool ReadInput(int timeout_ms) {
  auto& s = S();
  if (s.input_eof) return false;
  host::KeyEvent keys[kKeysPerRead];
  if (s.kb.queued.room() < kKeysPerRead) {
    if (timeout_ms > 0) Terminal().sleep_ns(std::int64_t{timeout_ms} * 1'000'000);
    return true;
  }
  // Keys the presenter read while it waited for the terminal's answer.
  if (std::uint8_t early[64]; const std::size_t m = Terminal().read_pending(early, sizeof early)) {
    Enqueue(keys, host::DecodeKeys(s.decoder, early, m, keys, kKeysPerRead));
    return true;
  }
  const int r = Terminal().wait_input(timeout_ms);
  if (r <= 0) {
    if (r == 0 && host::HasPending(s.decoder)) {
      Enqueue(keys, host::FlushKeys(s.decoder, keys, kKeysPerRead));
    }
    return true;
  }
  std::uint8_t bytes[64];
  const ssize_t n = Terminal().read_input(bytes, sizeof bytes);
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return true;
    s.input_eof = true;
    Enqueue(keys, host::FlushKeys(s.decoder, keys, kKeysPerRead));
    return false;
  }
  Enqueue(keys,
          host::DecodeKeys(s.decoder, bytes, static_cast<std::size_t>(n), keys, kKeysPerRead));
  if (host::HasPending(s.decoder)) {
    // An escape sequence cut by the read: wait the escape timeout for the rest.
    ReadInput(host::kEscapeTimeoutMs);
  }
  return true;
}

// Terminal keys: as many as the BIOS buffer has room for.
void FeedTerminalKeys() {
  auto& kb = S().kb;
  while (!kb.queued.empty() && !kb.bios.full()) Type(Dequeue());
}

// Piped input: one key becomes typed, as a person would type it. Blocking,
// waits for the pipe; returns false when no key came.
bool ReleasePipedKey(bool block) {
  auto& kb = S().kb;
  while (kb.queued.empty()) {
    if (!ReadInput(block ? -1 : 0)) break;
    if (!block) break;
  }
  if (kb.queued.empty()) return false;
  Type(Dequeue());
  return true;
}

// True when no key will ever come: piped input used up, or no keys queued
// for a headless console.
bool InputExhausted() {
  const auto& s = S();
  switch (s.source) {
    case KeySource::kQueue:
      return true;
    case KeySource::kPipe:
      return s.input_eof && s.kb.queued.empty() && !host::HasPending(s.decoder);
    case KeySource::kTerminal:
      return false;
  }
  return false;
}

void InitKeyboard() {
  auto& s = S();
  s.kb = KeyBuffer{};
  s.decoder = host::KeyDecoder{};
  host::ConfigureKeyDecoder(s.decoder, std::getenv("TERM"));
  s.input_eof = false;
  if (s.headless) {
    s.source = KeySource::kQueue;
  } else if (Terminal().is_terminal(0)) {
    s.source = KeySource::kTerminal;
    Terminal().enter_raw_mode(0);
  } else {
    s.source = KeySource::kPipe;
  }
}

}  // namespace internal

using namespace internal;

void PushKey(std::uint8_t ascii, std::uint8_t scan) {
  host::KeyEvent k;
  k.ascii = ascii;
  k.scan = scan;
  Type(k);
}

// ---- Keyboard ----------------------------------------------------------------------------

bool KeyPressed() {
  auto& s = S();
  if (s.kb.has_pending_scan || !s.kb.bios.empty()) return true;
  if (s.source == KeySource::kTerminal) {
    FeedTerminalKeys();
    // Ask the terminal at most every 2 ms: the executor asks before every word.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const std::int64_t now_ns = ts.tv_sec * 1000000000LL + ts.tv_nsec;
    if (s.kb.bios.empty() && now_ns >= s.next_poll_ns) {
      s.next_poll_ns = now_ns + 2000000;
      TakeTypingTerminal();  // the program looks at the keyboard
      ReadInput(0);
      FeedTerminalKeys();
    }
  }
  return !s.kb.bios.empty();
}

std::uint8_t ReadKey() {
  auto& s = S();
  auto& kb = s.kb;
  if (kb.has_pending_scan) {
    kb.has_pending_scan = false;
    return kb.pending_scan;
  }
  TakeTypingTerminal();
  FlushTranscript();
  PresentNow(true);
  if (kb.bios.empty()) {
    pc::BusyScope busy;
    switch (s.source) {
      case KeySource::kQueue:
        break;
      case KeySource::kPipe:
        // A keyboard hook may consume a key: then the next one is typed.
        while (kb.bios.empty() && ReleasePipedKey(true)) {
        }
        break;
      case KeySource::kTerminal:
        FeedTerminalKeys();
        while (kb.bios.empty()) {
          pc::IdleInterrupt();
          if (!ReadInput(55)) break;
          FeedTerminalKeys();
          PresentNow(true);  // show what residents changed meanwhile
        }
        break;
    }
  }
  if (kb.bios.empty()) return 13;  // end of input: Enter
  const host::KeyEvent k = kb.bios.Pop();
  if (k.ascii == 0) {
    kb.pending_scan = k.scan;
    kb.has_pending_scan = true;
  }
  return k.ascii;
}

Text255 ReadLine() {
  Text255 line;
  for (;;) {
    const std::uint8_t c = ReadKey();
    if (c == 0) {
      ReadKey();  // extended keys have no part in a line
      continue;
    }
    if (c == 13) break;
    if (c == 8) {
      if (!line.empty()) {
        line.Delete(line.size(), 1);
        Write("\b \b");
      }
      continue;
    }
    if (line.size() < 127) {
      line.Append(static_cast<char>(c));
      WriteChar(static_cast<char>(c));
    }
  }
  return line;
}

void SetBreakCheck(bool on) { S().break_check = on; }

}  // namespace vorna::console
