// The command processor call for SHELL.
#include "platform/dos/dos.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/current_directory.h"

namespace vorna::dos {

namespace {

// The environment for a child on the machine's screen: the teletype knows
// no escape sequences, so the child is told its terminal is a dumb one.
std::vector<char*> ChildEnvironment(std::vector<std::string>& storage) {
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TERM=", 5) != 0) storage.emplace_back(*e);
  }
  storage.emplace_back("TERM=dumb");
  std::vector<char*> envp;
  envp.reserve(storage.size() + 1);
  for (auto& e : storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  return envp;
}

// VORNA_SHELL_TTY=1: a full-screen child (an editor) gets the real terminal;
// the screen is drawn afresh when it ends.
void RunOnRealTerminal(char* const argv[]) {
  const console::TerminalLoan loan = console::LendTerminal();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, loan.stderr_fd, 2);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  RecordCurrentDirectory();  // the machine's directory is this program's again
  console::TakeBackTerminal(loan);
}

}  // namespace

void RunCommandProcessor(std::string_view command) {
  const char* comspec = std::getenv("COMSPEC");
  const std::string processor = comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh";
  const std::string text(command);
  char* argv[] = {const_cast<char*>(processor.c_str()), const_cast<char*>("-c"),
                  const_cast<char*>(text.c_str()), nullptr};
  if (const char* tty = std::getenv("VORNA_SHELL_TTY");
      tty != nullptr && std::strcmp(tty, "1") == 0 && isatty(0) && isatty(1)) {
    RunOnRealTerminal(argv);
    return;
  }
  std::vector<std::string> storage;
  std::vector<char*> envp = ChildEnvironment(storage);
  console::RunChild(argv, envp.data());
  RecordCurrentDirectory();  // the machine's directory is this program's again
}

}  // namespace vorna::dos
