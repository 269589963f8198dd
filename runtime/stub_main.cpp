// basrun-stub: the executable that `vorna build` copies; it runs the
// statement list appended to its own file.
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/common/standard_options.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/runtime.h"
#include "runtime/stub_mark.h"

// Tells `vorna build` that this file is a stub it may start from.
[[gnu::used]] constexpr auto kStubMark =
    vorna::runtime::FlipBytes(vorna::runtime::kStubMarkFlipped);

namespace {

constexpr const char* kUsage =
    "Usage: PROGRAM\n"
    "Runs the statement list this program carries (made by vorna build) on the\n"
    "machine's screen, as basrun runs its own. Arguments are ignored, except\n"
    "--help or --version given alone.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = vorna::AnswerStandardOption(argc, argv, kUsage); status >= 0) {
    return status;
  }
  vorna::runtime::StatementFile statements;
  std::string error;
  if (!vorna::runtime::OpenAttachedStatements("/proc/self/exe", &statements, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  const int status = vorna::dos::RunInMachine([&statements] {
    vorna::console::Init();
    vorna::runtime::RunStatementFile(statements);
  });
  // Where a run-time error stopped it, under the program's own name.
  if (const std::string where = vorna::runtime::RunErrorLine(program_invocation_short_name);
      !where.empty()) {
    std::fprintf(stderr, "%s\n", where.c_str());
  }
  return status;
}
