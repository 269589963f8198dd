// Other DOS services: the command processor call, the busy byte and the
// idle interrupt.
#pragma once

#include <string_view>

#include "platform/pc/busy.h"

namespace vorna::dos {

// Runs `command` through the command processor: $COMSPEC when set, else
// /bin/sh, given "-c" and the command text. Waits for it. A processor that
// cannot start has no effect. The child runs on a pseudo-terminal whose
// output the console draws on the machine's screen (console::RunChild);
// with VORNA_SHELL_TTY=1 on a terminal it is handed the real terminal.
void RunCommandProcessor(std::string_view command);

// Marks the program as inside a DOS service while alive (busy byte non-zero).
using BusyScope = pc::BusyScope;

}  // namespace vorna::dos
