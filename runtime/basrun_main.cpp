// basrun: the statement runtime with its built-in statement list.
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/runtime.h"

int main() {
  return vorna::dos::RunProgram([] {
    vorna::console::Init();
    vorna::runtime::RunStatementList(vorna::runtime::EmbeddedProgram());
  });
}
