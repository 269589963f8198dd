// Real or virtual time for a program's own waits. In real time (the default)
// a pause sleeps; in virtual time it advances a clock the process counts,
// so a scripted run goes at full speed and still does and shows exactly
// what it would in real time. Waits on other processes (the resident's
// tick, the mailbox, SHELL children, keys from a pipe or a person) stay
// real either way.
#pragma once

#include <cstdint>

namespace vorna::console {

// Puts the counting clock into the port in use. Idempotent.
void UseVirtualTime();
// Whether the port in use runs on the counting clock.
bool VirtualTime();
// The clock of the port in use, in nanoseconds.
std::int64_t NowNs();

// How a program's time is chosen, from $VORNA_TIME and a request on the
// command line:
//   unset, "real"        real time
//   "virtual"            virtual time unless the program has a terminal
//                        (standard input or output): a person watching
//                        sees real pauses
//   "virtual-terminal"   virtual time, on a terminal too
// A request (`vorna run --virtual-time`) counts as "virtual-terminal".
enum class TimeChoice : std::uint8_t { kReal, kVirtualOffTerminal, kVirtual };
TimeChoice ParseTimeChoice(const char* value);
bool WantsVirtualTime(TimeChoice choice, bool on_terminal);
void RequestVirtualTime();
// Applied by console::Init: $VORNA_TIME and the request, for a program with
// or without a terminal.
void ChooseTime(bool on_terminal);

}  // namespace vorna::console
