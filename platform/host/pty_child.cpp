// A child process on a pseudo-terminal: the program the SHELL statement runs
// writes on the machine's screen instead of over the presented frame.
#include "platform/host/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace vorna::host {
namespace {

// How long output may still come after the child ended (from programs it
// left in the background that hold the terminal open): not waited for longer.
constexpr int kDrainMs = 100;

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

int RunOnPty(char* const argv[], char* const envp[], int keys_fd, std::string_view typed_ahead,
             const std::function<void(std::string_view)>& on_output) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return -1;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  const char* slave_name = ttyname(slave);
  // A new session whose first terminal opened becomes its controlling one:
  // the child's Ctrl-C, echo and line editing are its terminal's.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (slave_name != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 1, slave_name, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (keys_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, 1, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
  }
  pid_t pid = 0;
  const bool started =
      slave_name != nullptr && posix_spawn(&pid, argv[0], &actions, &attr, argv, envp) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (!started) {
    close(master);
    close(slave);
    return -1;
  }
  if (keys_fd >= 0) WriteAll(master, typed_ahead.data(), typed_ahead.size());
  int status = 0;
  bool ended = false;
  int keys = keys_fd;
  char buf[4096];
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {keys, POLLIN, 0}};
    const int r = poll(fds, keys >= 0 && !ended ? 2 : 1, ended ? kDrainMs : 50);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        on_output(std::string_view(buf, static_cast<std::size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // EIO: every writer of the terminal has closed it
    }
    if (r > 0 && keys >= 0 && !ended && fds[1].revents != 0) {
      const ssize_t n = read(keys, buf, sizeof buf);
      if (n > 0) {
        WriteAll(master, buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        keys = -1;  // no more keys
      }
    }
    if (!ended) {
      const pid_t w = waitpid(pid, &status, WNOHANG);
      ended = w == pid || (w < 0 && errno != EINTR);
      // Held open until now so the terminal outlives the child's start;
      // without it the master reads EIO once the child's writers close.
      if (ended) close(slave);
    } else if (r == 0) {
      break;  // the child is gone and nothing more came
    }
  }
  close(master);
  if (!ended) {
    close(slave);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return status;
}

}  // namespace vorna::host
