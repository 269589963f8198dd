// basrun: the statement runtime with its built-in statement list.
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/runtime.h"

int main() {
  vorna::console::Init();
  return vorna::dos::RunProgram(
      [] { vorna::runtime::RunStatementList(vorna::runtime::EmbeddedProgram()); });
}
