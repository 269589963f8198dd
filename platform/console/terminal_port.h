// The console's way to the terminal: every call the console makes to the
// host's terminal, speaker, standard input and child pseudo-terminals goes
// through one table of
// function pointers. The host's functions are the default wiring; a test
// puts its own table in place for a scope and drives the console without a
// terminal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/host/terminal.h"

namespace vorna::console {

struct TerminalPort {
  // Whether fd is a terminal at all (isatty).
  bool (*is_terminal)(int fd);
  // Presenting frames on the terminal at fd (host/terminal.h).
  bool (*can_present)(int fd);
  bool (*start_presenting)(int fd);
  void (*present)(const host::Frame& frame, bool now);
  void (*stop_presenting)();
  bool (*presenting)();
  // Standard error held while frames may paint over it.
  void (*hold_messages)(int out_fd);
  void (*show_held_messages)();
  void (*release_messages)();
  // The terminal's standard error while messages are held (else 2).
  int (*real_stderr)();
  // Key input: raw mode on a terminal fd; waiting for standard input (as
  // poll: >0 readable, 0 timed out, <0 failed; -1 waits for ever); reading
  // it (as read); bytes the presenter read early, taken first.
  bool (*enter_raw_mode)(int fd);
  void (*leave_raw_mode)();
  int (*wait_input)(int timeout_ms);
  ssize_t (*read_input)(std::uint8_t* out, std::size_t max);
  std::size_t (*read_pending)(std::uint8_t* out, std::size_t max);
  // Ctrl-Z at a raw terminal: stop as the terminal would (may be null).
  void (*suspend)();
  // The controlling terminal's fd (-1: none), and writing to it; for a
  // program whose output is a pipe while keys come from the terminal (may
  // be null: no terminal).
  int (*controlling_terminal)();
  void (*write_terminal)(int fd, std::string_view bytes);
  // The speaker.
  void (*start_tone)(int frequency_hz);
  void (*stop_tone)();
  // A child program on a pseudo-terminal of its own (host/pty_child.h).
  int (*run_on_pty)(char* const argv[], char* const envp[], int keys_fd,
                    std::string_view typed_ahead,
                    const std::function<void(std::string_view)>& on_output);
  // The clock of the program's own waits (pauses, tones, the line editor's
  // blink): its reading in nanoseconds and a wait of `ns`. The host's is the
  // steady clock; a counting clock (platform/console/clock.h) only advances.
  std::int64_t (*now_ns)();
  void (*sleep_ns)(std::int64_t ns);
  // True for a counting clock: a pause then takes the terminal's keys
  // without waiting for them.
  bool counting_clock;
};

// The host's terminal, standard input and speaker.
TerminalPort HostTerminalPort();
// `port` with the counting clock (platform/console/clock.h): waits advance it
// instead of sleeping, and tones are not sounded (their log, VORNA_TONE_LOG,
// is written as before).
TerminalPort CountingClockPort(TerminalPort port);

// The port in use.
const TerminalPort& Terminal();
// Replaces the port in use for good (the choice of clock at a program's
// start); ScopedTerminalPort for a scope.
void ReplaceTerminalPort(const TerminalPort& port);

// Puts `port` in place until the end of the scope, then the previous one.
class ScopedTerminalPort {
 public:
  explicit ScopedTerminalPort(const TerminalPort& port);
  ~ScopedTerminalPort();
  ScopedTerminalPort(const ScopedTerminalPort&) = delete;
  ScopedTerminalPort& operator=(const ScopedTerminalPort&) = delete;

 private:
  TerminalPort previous_;
};

}  // namespace vorna::console
