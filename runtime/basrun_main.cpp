// basrun: the statement runtime with its built-in statement list.
#include "platform/common/standard_options.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/runtime.h"

namespace {

constexpr const char* kUsage =
    "Usage: basrun\n"
    "Runs the built-in statement list on the machine's screen: the banner, then\n"
    "every statement in order. Arguments are ignored, except --help or --version\n"
    "given alone.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = vorna::AnswerStandardOption(argc, argv, kUsage); status >= 0) {
    return status;
  }
  // Inside RunInMachine: a machine that cannot be used ends with its message.
  return vorna::dos::RunInMachine([] {
    vorna::console::Init();
    vorna::runtime::RunStatementList(vorna::runtime::EmbeddedProgram());
  });
}
