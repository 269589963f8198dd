// The run-time error report: "Runtime error N at SSSS:OOOO." on the console,
// then the program ends with N as its exit status. Ending a program itself
// (Halt, Terminate, RunProgram) is in platform/common/halt.h, re-exported
// here for the programs and libraries above the console.
#pragma once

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

}  // namespace vorna::dos
