// The terminal port's default wiring to the host, and its replacement.
#include "platform/console/terminal_port.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/host/pty_child.h"
#include "platform/host/speaker.h"

namespace vorna::console {
namespace {

int WaitStdin(int timeout_ms) {
  pollfd p{0, POLLIN, 0};
  return poll(&p, 1, timeout_ms);
}

ssize_t ReadStdin(std::uint8_t* out, std::size_t max) { return ::read(0, out, max); }

bool IsTerminal(int fd) { return isatty(fd) == 1; }

std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepNs(std::int64_t ns) {
  if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

TerminalPort& Current() {
  static TerminalPort port = HostTerminalPort();
  return port;
}

}  // namespace

TerminalPort HostTerminalPort() {
  TerminalPort p{};
  p.is_terminal = &IsTerminal;
  p.can_present = &host::CanPresent;
  p.start_presenting = &host::StartPresenting;
  p.present = &host::Present;
  p.stop_presenting = &host::StopPresenting;
  p.presenting = &host::Presenting;
  p.hold_messages = &host::HoldMessages;
  p.show_held_messages = &host::ShowHeldMessages;
  p.release_messages = &host::ReleaseMessages;
  p.real_stderr = &host::RealStderr;
  p.enter_raw_mode = &host::EnterRawMode;
  p.leave_raw_mode = &host::LeaveRawMode;
  p.wait_input = &WaitStdin;
  p.read_input = &ReadStdin;
  p.read_pending = &host::ReadPending;
  p.suspend = &host::Suspend;
  p.controlling_terminal = &host::ControllingTerminal;
  p.write_terminal = &host::WriteTerminal;
  p.start_tone = &host::StartTone;
  p.stop_tone = &host::StopTone;
  p.run_on_pty = &host::RunOnPty;
  p.now_ns = &SteadyNowNs;
  p.sleep_ns = &SleepNs;
  p.counting_clock = false;
  return p;
}

const TerminalPort& Terminal() { return Current(); }

void ReplaceTerminalPort(const TerminalPort& port) { Current() = port; }

ScopedTerminalPort::ScopedTerminalPort(const TerminalPort& port) : previous_(Current()) {
  Current() = port;
}

ScopedTerminalPort::~ScopedTerminalPort() { Current() = previous_; }

}  // namespace vorna::console
