// Program end and the end-of-program actions.
#include "platform/common/halt.h"

#include <cstdio>
#include <vector>

namespace vorna::dos {
namespace {

std::vector<void (*)()>& EndActions() {
  static std::vector<void (*)()> actions;
  return actions;
}

void (*g_message_output)(std::string_view) = nullptr;

}  // namespace

void Terminate(int status) { throw Halt{status, 0}; }

void SetMessageOutput(void (*write_line)(std::string_view line)) { g_message_output = write_line; }

void TerminateWithMessage(std::string_view line, int status) {
  if (g_message_output != nullptr) {
    g_message_output(line);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
  Terminate(status);
}

void AtProgramEnd(void (*action)()) {
  for (auto a : EndActions()) {
    if (a == action) return;
  }
  EndActions().push_back(action);
}

void RunEndActions() {
  auto& actions = EndActions();
  while (!actions.empty()) {
    auto action = actions.back();
    actions.pop_back();
    action();
  }
}

}  // namespace vorna::dos
