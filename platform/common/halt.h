// Ending a program: normal ends, STOP/END, run-time errors and failures at
// start all unwind to the program's main through one exception type, so that
// a test (or a fuzz target) can run a program's code and observe its end
// without the process ending. Each program's main catches it through
// dos::RunInMachine. Every layer may end a program, so this sits at the bottom; the
// run-time error report, written on the console, is in platform/dos/halt.h.
#pragma once

#include <string_view>

namespace vorna::dos {

// Thrown to end the program with an exit status. Never thrown through C code.
struct Halt {
  int status = 0;
  // Non-zero: after the end actions the program ends by this signal, with
  // its default action, as a Linux tool interrupted by Ctrl-C does.
  int signal = 0;
};

// Ends the program with the given exit status (throws Halt).
[[noreturn]] void Terminate(int status);

// Where a program's last words go: the console library sets its line writer
// here as soon as it is part of the program; until then, standard error.
void SetMessageOutput(void (*write_line)(std::string_view line));

// Writes `line` and a line end there, then ends the program with `status`.
[[noreturn]] void TerminateWithMessage(std::string_view line, int status);

// Registers an action for the end of the program (run in reverse order of
// registration by RunEndActions, on every path).
void AtProgramEnd(void (*action)());

// Runs the registered end-of-program actions, last registered first, and
// forgets them. dos::RunInMachine (platform/dos/halt.h) calls it at every end.
void RunEndActions();

}  // namespace vorna::dos
