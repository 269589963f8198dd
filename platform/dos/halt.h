// Ending a program: normal ends, STOP/END and run-time errors all unwind to
// the program's main through one exception type, so that a test (or a fuzz
// target) can run a program's code and observe its end without the process
// ending. Each program's main catches it through RunProgram.
#pragma once

#include <functional>
#include <string>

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

// The text of the run-time error report without its line end, for example
// "Runtime error 200 at 3A1F:00C4.". The place is a stable pseudo-address
// derived from the source function of the fault.
std::string RunErrorText(int code, const char* site);

// Writes the run-time error report and a line end on the console and ends
// the program with the error number as exit status.
// `site` names the fault's function (filled in by the compiler).
[[noreturn]] void RunError(int code, const char* site = __builtin_FUNCTION());

// Attaches the machine image unless one is attached; when it cannot be
// attached, says why on standard error (one line) and returns false.
bool AttachMachine();

// Runs a program's body: attaches the machine first (status 1 with its
// message when that fails), catches Halt, runs the registered end-of-program
// actions (flush files, present the final screen, restore the terminal) and
// returns the exit status for main to return (or raises the Halt's signal).
int RunProgram(const std::function<void()>& body);

// Registers an action for the end of the program (run in reverse order of
// registration by RunProgram, on every path).
void AtProgramEnd(void (*action)());

}  // namespace vorna::dos
