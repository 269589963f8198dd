// The run-time error report: "Runtime error N at SSSS:OOOO." on the console,
// then the program ends with N as its exit status; and RunInMachine, each
// program's main body (attach the machine, run, end actions). Ending a
// program itself (Halt, Terminate, end actions) is in platform/common/halt.h,
// re-exported here for the programs and libraries above the console.
#pragma once

#include <functional>
#include <string>

#include "platform/common/halt.h"  // IWYU pragma: export

namespace vorna::dos {

// The text of the run-time error report without its line end, for example
// "Runtime error 200 at 3A1F:00C4.". The place is a stable pseudo-address
// derived from the source function of the fault.
std::string RunErrorText(int code, const char* site);

// Writes the run-time error report and a line end on the console and ends
// the program with the error number as exit status.
// `site` names the fault's function (filled in by the compiler).
[[noreturn]] void RunError(int code, const char* site = __builtin_FUNCTION());

// The number of the run-time error that ended the program RunInMachine ran
// last (the first one, when an end action raised another), or 0.
int RunErrorCode();

// A short meaning of every run-time error number the suite raises
// ("division by zero"); "run-time error" for any other number.
std::string_view RunErrorMeaning(int code);

// Attaches the machine image unless one is attached; when it cannot be
// attached, says why on standard error (one line) and returns false.
bool AttachMachine();

// Runs a program's body: attaches the machine first (status 1 with its
// message when that fails), catches Halt, runs the registered end-of-program
// actions (flush files, present the final screen, restore the terminal) and
// returns the exit status for main to return (or raises the Halt's signal).
int RunInMachine(const std::function<void()>& body);

}  // namespace vorna::dos
