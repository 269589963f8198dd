// putmail: hands the key and value of CANVAS.DAT to the resident popstore as
// a store request, through the mailbox addresses of MEMORY.DAT.
#pragma once

namespace vorna::handoff {

// Exit status when no live resident popstore owns the published addresses.
inline constexpr int kNoResidentStatus = 1;

// The whole program: reads both files (any I/O failure ends it with the
// run-time error report before anything is stored), checks that a live
// resident owns the addresses, then stores key, value and flag, in that
// order.
void PutMail();

}  // namespace vorna::handoff
