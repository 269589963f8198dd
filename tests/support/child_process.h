// Test support for programs inspected while they run: a child program with
// its keys on a pipe, sharing the test's machine image.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/wait.h"

namespace vorna::testing {

// A running child; one that a failed test leaves behind is killed.
struct Child {
  pid_t pid = -1;
  int keys_fd = -1;
  Child(pid_t p, int fd) : pid(p), keys_fd(fd) {}
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (keys_fd >= 0) close(keys_fd);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

inline Child Spawn(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const std::string path = BinPath(program);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], 0);
    close(fds[1]);
    const int out = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    setsid();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(fds[0]);
  return Child{pid, fds[1]};
}

// Closes the keys (the child then reads the end of its input) and waits.
inline int Finish(Child& c) {
  if (c.keys_fd >= 0) close(c.keys_fd);
  c.keys_fd = -1;
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(c.pid, &status, WNOHANG) == c.pid; }, 20000);
  if (!ended) return -1;  // the destructor kills it
  c.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vorna::testing
