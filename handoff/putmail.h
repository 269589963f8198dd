// putmail: hands the key and value of CANVAS.DAT to the resident popstore as
// a store request, through the mailbox addresses of MEMORY.DAT.
#pragma once

#include "handoff/mailbox_protocol.h"

namespace vorna::handoff {

// Exit status when MEMORY.DAT does not name exactly the mailbox of a live
// resident popstore (stale, or pointing elsewhere).
inline constexpr int kNoResidentStatus = 1;

// The whole program: reads both files (any I/O failure ends it with the
// run-time error report before anything is stored), then runs the client
// protocol (mailbox_protocol.h): stores key, value and flag, in that order,
// and waits up to serve_wait_ms until the resident has taken the request.
// A failure is one line on standard error and its own status.
void PutMail(int serve_wait_ms = kDefaultServeWaitMs);

}  // namespace vorna::handoff
