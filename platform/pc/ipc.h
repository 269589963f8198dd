// The socket transport between a caller raising an interrupt and the
// resident process that serves it: what interrupts.cpp calls to deliver one
// request. Private to platform/pc.
#pragma once

#include <string>

#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace vorna::pc::ipc {

enum class Delivered { kServed, kDead, kUnreachable, kImpostor };

// Delivers one request to a resident and waits for its answer. A socket not
// yet there (the resident is still starting) is retried while the process
// lives.
Delivered Deliver(const ResidentEntry& entry, const InterruptRequest& request, bool* passed,
                  std::string* output, int timeout_ms);

}  // namespace vorna::pc::ipc
