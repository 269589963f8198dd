// basrun-stub: the executable that `vorna build` copies; it runs the
// statement list appended to its own file.
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/runtime.h"
#include "runtime/stub_mark.h"

// Tells `vorna build` that this file is a stub it may start from.
[[gnu::used]] constexpr auto kStubMark =
    vorna::runtime::FlipBytes(vorna::runtime::kStubMarkFlipped);

int main(int /*argc*/, char** argv) {
  vorna::runtime::StatementFile statements;
  std::string error;
  if (!vorna::runtime::OpenAttachedStatements("/proc/self/exe", &statements, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return vorna::dos::RunInMachine([&statements] {
    vorna::console::Init();
    vorna::runtime::RunStatementFile(statements);
  });
}
