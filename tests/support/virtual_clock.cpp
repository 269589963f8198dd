// Linked into every test program: the console's waits run on the counting
// clock from the start, so a test that makes a program pause, beep or blink
// does not sleep for it. A test about real waits installs the host's clock
// through a ScopedTerminalPort of its own.
#include "platform/console/clock.h"

namespace {

[[maybe_unused]] const bool kVirtualTime = (vorna::console::UseVirtualTime(), true);

}  // namespace
