// The `vorna run` and `vorna build` verbs. argv[0] is the verb itself
// ("run" or "build"), argv[1..] its arguments; each returns the exit status.
#pragma once

#include <string_view>

namespace vorna::tools {

// vorna run FILE: runs a statement list (one statement a line) as basrun
// runs its own.
int VornaRun(int argc, char** argv);
// vorna build FILE -o PROG [--stub STUB]: writes a standalone program that
// carries the statement list.
int VornaBuild(int argc, char** argv);

// A usage error of vorna: one line "vorna VERB: MESSAGE" (just "vorna:" when
// verb is empty) and the hint to the help on standard error; returns 2, the
// status of usage errors.
int UsageError(std::string_view verb, std::string_view message);

}  // namespace vorna::tools
