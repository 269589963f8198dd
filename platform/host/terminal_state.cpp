// The host terminal's one state object, its scoped replacement, and the
// write helper every part of the terminal side uses.
#include "platform/host/terminal_state.h"

#include <unistd.h>

#include <cerrno>

namespace vorna::host::internal {
namespace {

HostTerminal g_default;
std::atomic<HostTerminal*> g_current{&g_default};
static_assert(std::atomic<HostTerminal*>::is_always_lock_free);

}  // namespace

HostTerminal& Term() { return *g_current.load(std::memory_order_acquire); }

ScopedHostTerminal::ScopedHostTerminal()
    : state_(std::make_unique<HostTerminal>()), previous_(g_current.exchange(state_.get())) {}

ScopedHostTerminal::~ScopedHostTerminal() { g_current.store(previous_); }

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace vorna::host::internal
