// Standard error held while frames may paint over it: a memory file stands
// in as fd 2, and its messages come out while nothing is presented, below
// the final frame, or from a signal handler.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/terminal.h"
#include "platform/host/terminal_state.h"

namespace vorna::host {
namespace internal {

// Copies the held messages from `from` on to the real standard error and
// puts it back as fd 2. Async-signal-safe.
void ReleaseHeld(off_t from) {
  const int held = Term().held_fd.exchange(-1);
  if (held < 0) return;
  char buf[512];
  for (;;) {
    const ssize_t n = pread(held, buf, sizeof buf, from);
    if (n <= 0) break;
    WriteAll(Term().real_stderr, buf, static_cast<std::size_t>(n));
    from += n;
  }
  dup2(Term().real_stderr, 2);
  close(Term().real_stderr);
  close(held);
  Term().real_stderr = -1;
}

}  // namespace internal

using namespace internal;

void HoldMessages(int out_fd) {
  HostTerminal& t = Term();
  if (t.held_fd.load() >= 0) return;
  struct stat err {};
  struct stat out {};
  if (!isatty(2) || fstat(2, &err) != 0 || fstat(out_fd, &out) != 0 || err.st_rdev != out.st_rdev) {
    return;
  }
  const int held = memfd_create("vorna-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  t.real_stderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (t.real_stderr < 0 || dup2(held, 2) < 0) {
    if (t.real_stderr >= 0) close(t.real_stderr);
    close(held);
    t.real_stderr = -1;
    return;
  }
  t.shown = 0;
  t.wiped.store(false);
  t.held_fd.store(held);
  RegisterExitHook();
  InstallHandlers();
}

void ShowHeldMessages() {
  HostTerminal& t = Term();
  const int held = t.held_fd.load();
  if (held < 0 || t.presenting) return;
  char buf[512];
  for (;;) {
    const ssize_t n = pread(held, buf, sizeof buf, t.shown);
    if (n <= 0) break;
    WriteAll(t.real_stderr, buf, static_cast<std::size_t>(n));
    t.shown += n;
  }
}

int RealStderr() {
  const int real = Term().real_stderr;
  return Term().held_fd.load() >= 0 && real >= 0 ? real : 2;
}

void ReleaseMessages() {
  if (Term().presenting) return;
  ReleaseHeld(Term().wiped.load() ? 0 : Term().shown);
}

}  // namespace vorna::host
