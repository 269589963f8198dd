// A child process on a pseudo-terminal: the program the SHELL statement runs
// writes on the machine's screen instead of over the presented frame.
#include "platform/host/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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

[[noreturn]] void ExecChild(int slave, char* const argv[], char* const envp[], bool null_input) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  // The signals this process catches (to restore the terminal) are the
  // child's own again; exec keeps only ignored ones.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int in = null_input ? open("/dev/null", O_RDONLY) : slave;
  dup2(in, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  execve(argv[0], argv, envp);
  _exit(127);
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
  const pid_t pid = fork();
  if (pid < 0) {
    close(master);
    close(slave);
    return -1;
  }
  if (pid == 0) {
    close(master);
    ExecChild(slave, argv, envp, keys_fd < 0);
  }
  close(slave);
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
    } else if (r == 0) {
      break;  // the child is gone and nothing more came
    }
  }
  close(master);
  while (!ended) {
    const pid_t w = waitpid(pid, &status, 0);
    ended = w == pid || (w < 0 && errno != EINTR);
  }
  return status;
}

}  // namespace vorna::host
