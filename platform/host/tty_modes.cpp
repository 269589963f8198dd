// The tty modes: the terminal devices this process changed (presenting, raw
// keys), and the way back to their own modes on every exit path (normal end,
// run-time error, signals).
//
// Signal safety: everything a handler needs (the saved termios and the byte
// string that restores the screen) is prepared beforehand; handlers only
// write() and tcsetattr(), both async-signal-safe, and re-raise the signal
// with its default action.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/terminal.h"
#include "platform/host/terminal_state.h"
#include "platform/host/terminfo.h"

namespace vorna::host {
namespace internal {
namespace {

char g_signal_stack[64 * 1024];

}  // namespace

TtySlot* SlotFor(int fd, bool create) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return nullptr;
  for (TtySlot& s : Term().slots) {
    if (s.active.load() && s.device == st.st_rdev) return &s;
  }
  if (!create) return nullptr;
  for (TtySlot& s : Term().slots) {
    if (s.active.load()) continue;
    if (tcgetattr(fd, &s.saved) != 0) return nullptr;
    s.fd = fd;
    s.device = st.st_rdev;
    s.presenting = false;
    s.raw = false;
    s.keypad_sent = false;
    s.current = s.saved;
    s.active.store(true);
    return &s;
  }
  return nullptr;
}

// Sets the slot's device to what its flags ask; releases it when nothing is.
void ApplySlot(TtySlot& s) {
  if (!s.presenting && !s.raw) {
    s.active.store(false);
    if (s.keypad_sent) WriteAll(s.fd, Term().caps.keypad_off, std::strlen(Term().caps.keypad_off));
    tcsetattr(s.fd, TCSADRAIN, &s.saved);
    return;
  }
  termios t = s.saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  if (s.raw) {
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
  }
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  s.current = t;
  tcsetattr(s.fd, TCSADRAIN, &t);
  if (!s.keypad_sent) {
    // Application keypad mode tells keypad "+" from "+".
    WriteAll(s.fd, Term().caps.keypad_on, std::strlen(Term().caps.keypad_on));
    s.keypad_sent = true;
  }
}

namespace {

// Async-signal-safe: the screen, keypad and modes of every touched device,
// then the messages held meanwhile.
void RestoreFromHandler() {
  if (Term().presenting) {
    const int i = Term().restore_index.load();
    WriteAll(Term().out_fd, Term().restore[i], Term().restore_len[i]);
  }
  ReleaseHeld(Term().wiped.load() ? 0 : Term().shown);
  for (TtySlot& s : Term().slots) {
    if (!s.active.load()) continue;
    if (!Term().presenting && s.keypad_sent) {
      WriteAll(s.fd, Term().caps.keypad_off, std::strlen(Term().caps.keypad_off));
    }
    tcsetattr(s.fd, TCSANOW, &s.saved);
  }
}

void OnContinue(int);

void OnFatalSignal(int sig) {
  const int saved_errno = errno;
  RestoreFromHandler();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (sig == SIGTSTP) {
    // Stop as asked; OnContinue takes the modes back.
    Term().repaint_pending.store(true);
  }
  // Blocked while this handler runs: delivered with the default action on
  // return (a fault re-executes and faults again).
  raise(sig);
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK;
  sigaction(SIGTSTP, &sa, nullptr);
  for (TtySlot& s : Term().slots) {
    if (!s.active.load()) continue;
    tcsetattr(s.fd, TCSANOW, &s.current);
    if (s.keypad_sent) WriteAll(s.fd, Term().caps.keypad_on, std::strlen(Term().caps.keypad_on));
  }
  Term().repaint_pending.store(true);
  errno = saved_errno;
}

void OnResize(int) { Term().resize_pending.store(true); }

}  // namespace

void InstallHandlers() {
  if (Term().handlers_installed) return;
  stack_t ss{};
  stack_t old{};
  if (sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_DISABLE)) {
    ss.ss_sp = g_signal_stack;
    ss.ss_size = sizeof g_signal_stack;
    sigaltstack(&ss, nullptr);
  }
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    sigaction(kRestoreSignals[i], nullptr, &Term().previous[i]);
    // A signal the process was started ignoring (nohup) stays ignored.
    if (Term().previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kRestoreSignals[i], &sa, nullptr);
  }
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &Term().previous_winch);
  struct sigaction cont {};
  cont.sa_handler = OnContinue;
  sigemptyset(&cont.sa_mask);
  cont.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &cont, &Term().previous_cont);
  Term().handlers_installed = true;
}

void RemoveHandlers() {
  if (!Term().handlers_installed) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (Term().previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kRestoreSignals[i], &Term().previous[i], nullptr);
  }
  sigaction(SIGWINCH, &Term().previous_winch, nullptr);
  sigaction(SIGCONT, &Term().previous_cont, nullptr);
  Term().handlers_installed = false;
}

void AtExit() {
  StopPresenting();
  LeaveRawMode();
  ReleaseMessages();
}

void RegisterExitHook() {
  if (Term().exit_hook_registered) return;
  std::atexit(AtExit);
  Term().exit_hook_registered = true;
}

}  // namespace internal

using namespace internal;

bool EnterRawMode(int fd) {
  if (!isatty(fd)) return false;
  TtySlot* slot = SlotFor(fd, true);
  if (slot == nullptr) return false;
  if (!Term().presenting) {
    const char* term = std::getenv("TERM");
    if (term != nullptr && *term != '\0') ReadTerminfo(term, fd, Term().caps);
  }
  slot->raw = true;
  ApplySlot(*slot);
  RegisterExitHook();
  InstallHandlers();
  return true;
}

void Suspend() { kill(0, SIGTSTP); }

int ControllingTerminal() {
  static const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return fd;
}

void WriteTerminal(int fd, std::string_view bytes) { WriteAll(fd, bytes.data(), bytes.size()); }

void LeaveRawMode() {
  for (TtySlot& s : Term().slots) {
    if (!s.active.load() || !s.raw) continue;
    s.raw = false;
    ApplySlot(s);
  }
  bool any_active = false;
  for (const TtySlot& s : Term().slots) any_active = any_active || s.active.load();
  if (!any_active && !Term().presenting) RemoveHandlers();
}

}  // namespace vorna::host
