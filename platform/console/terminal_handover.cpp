// The terminal handed to others and taken back, through the terminal port:
// lent to a full-screen child for its run, and standard error held over a
// program's run so that its frames do not paint over messages.
#include "platform/console/console.h"
#include "platform/console/terminal_port.h"

namespace vorna::console {

TerminalLoan LendTerminal() {
  const TerminalPort& t = Terminal();
  TerminalLoan loan;
  loan.presenting = t.presenting();
  if (loan.presenting) t.stop_presenting();
  t.leave_raw_mode();
  loan.stderr_fd = t.real_stderr();
  return loan;
}

void TakeBackTerminal(const TerminalLoan& loan) {
  const TerminalPort& t = Terminal();
  if (t.is_terminal(0)) t.enter_raw_mode(0);
  if (loan.presenting) t.start_presenting(1);
}

void HoldMessagesOverTheRun() {
  const TerminalPort& t = Terminal();
  if (t.is_terminal(1) && t.can_present(1)) t.hold_messages(1);
}

void ReleaseHeldMessages() { Terminal().release_messages(); }

}  // namespace vorna::console
