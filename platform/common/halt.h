// Ending a program: normal ends, STOP/END, run-time errors and failures at
// start all unwind to the program's main through one exception type, so that
// a test (or a fuzz target) can run a program's code and observe its end
// without the process ending. Each program's main catches it through
// RunProgram. Every layer may end a program, so this sits at the bottom; the
// run-time error report, written on the console, is in platform/dos/halt.h.
#pragma once

#include <functional>
#include <string_view>

namespace vorna::dos {

// Thrown to end the program with an exit status. Never thrown through C code.
struct Halt {
  int status = 0;
};

// Ends the program with the given exit status (throws Halt).
[[noreturn]] void Terminate(int status);

// Where a program's last words go: the console library sets its line writer
// here as soon as it is part of the program; until then, standard error.
void SetMessageOutput(void (*write_line)(std::string_view line));

// Writes `line` and a line end there, then ends the program with `status`.
[[noreturn]] void TerminateWithMessage(std::string_view line, int status);

// Runs a program's body: sets up nothing itself, but catches Halt, runs the
// registered end-of-program actions (flush files, present the final screen,
// restore the terminal) and returns the exit status for main to return.
int RunProgram(const std::function<void()>& body);

// Registers an action for the end of the program (run in reverse order of
// registration by RunProgram, on every path).
void AtProgramEnd(void (*action)());

}  // namespace vorna::dos
