// basrun: the statement runtime with its built-in statement list.
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/runtime.h"

int main() {
  // Inside RunInMachine: a machine that cannot be used ends with its message.
  return vorna::dos::RunInMachine([] {
    vorna::console::Init();
    vorna::runtime::RunStatementList(vorna::runtime::EmbeddedProgram());
  });
}
