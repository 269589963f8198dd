// The counting clock and the choice between it and the host's clock.
#include "platform/console/clock.h"

#include <cstdlib>
#include <cstring>

#include "platform/console/terminal_port.h"

namespace vorna::console {
namespace {

// Process-wide, as the host's steady clock is: every console state and
// every recording of the process reads the same time.
std::int64_t g_counted_ns = 0;
bool g_requested = false;

std::int64_t CountedNow() { return g_counted_ns; }
void CountSleep(std::int64_t ns) {
  if (ns > 0) g_counted_ns += ns;
}
void Silent(int /*frequency_hz*/) {}
void SilentStop() {}

}  // namespace

TerminalPort CountingClockPort(TerminalPort port) {
  port.now_ns = &CountedNow;
  port.sleep_ns = &CountSleep;
  port.counting_clock = true;
  port.start_tone = &Silent;
  port.stop_tone = &SilentStop;
  return port;
}

void UseVirtualTime() {
  if (!Terminal().counting_clock) ReplaceTerminalPort(CountingClockPort(Terminal()));
}

bool VirtualTime() { return Terminal().counting_clock; }

std::int64_t NowNs() { return Terminal().now_ns(); }

TimeChoice ParseTimeChoice(const char* value) {
  if (value == nullptr) return TimeChoice::kReal;
  if (std::strcmp(value, "virtual") == 0) return TimeChoice::kVirtualOffTerminal;
  if (std::strcmp(value, "virtual-terminal") == 0) return TimeChoice::kVirtual;
  return TimeChoice::kReal;
}

bool WantsVirtualTime(TimeChoice choice, bool on_terminal) {
  switch (choice) {
    case TimeChoice::kReal:
      return false;
    case TimeChoice::kVirtualOffTerminal:
      return !on_terminal;
    case TimeChoice::kVirtual:
      return true;
  }
  return false;
}

void RequestVirtualTime() { g_requested = true; }

void ChooseTime(bool on_terminal) {
  const TimeChoice choice =
      g_requested ? TimeChoice::kVirtual : ParseTimeChoice(std::getenv("VORNA_TIME"));
  // Only ever towards the counting clock: a test that installed it keeps it.
  if (WantsVirtualTime(choice, on_terminal)) UseVirtualTime();
}

}  // namespace vorna::console
