// SHELL: the rest of the statement, rebuilt from its words and rewritten
// with the variables, run by the command processor.
#include "platform/dos/dos.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

// A DOS command tail holds 126 characters, of which "/C " takes three.
constexpr int kCommandLimit = 126 - 3;

}  // namespace

bool RunShell(Text255& /*word*/) {
  // The command's own words go to a local word: the executor's current word
  // stays SHELL.
  Text255 command;
  Text255 w;
  do {
    w = NextWord();
    command.Append(' ');
    command.Append(w);
  } while (!w.empty());
  command = SubstituteVariables(command);
  dos::RunCommandProcessor(command.Copy(1, kCommandLimit).view());
  return true;
}

}  // namespace vorna::runtime
