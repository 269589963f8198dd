// Private mount namespaces for tests: fork, unshare, make every mount
// private, run the case and carry its report back through a pipe.
#include "tests/support/private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vorna::testing {
namespace {

constexpr char kSkipMark = '\x01';

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

}  // namespace

IsolatedRun RunWithPrivateMounts(const std::function<std::string()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return {true, "no pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    if (unshare(CLONE_NEWNS) != 0) {
      report = kSkipMark + std::string("no private mount namespace: ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      report = kSkipMark + std::string("cannot make the mounts private: ") + std::strerror(errno);
    } else {
      report = fn();
    }
    WriteAll(fds[1], report);
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!report.empty() && report[0] == kSkipMark) return {true, report.substr(1)};
  if (!WIFEXITED(status))
    report += "\n(the child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  return {false, report};
}

bool MountSmallTmpfs(const std::string& dir, std::size_t bytes, std::string* why) {
  // The suite's programs stay reachable when the build lives below `dir`
  // (a clone under /tmp): their folder is bound into the new mount at the
  // same place.
  const std::string bin = VORNA_BIN_DIR;
  const int keep =
      bin.rfind(dir + "/", 0) == 0 ? open(bin.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (mount("vorna-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    *why = "cannot mount a tmpfs on " + dir + ": " + std::strerror(errno);
    if (keep >= 0) close(keep);
    return false;
  }
  if (keep < 0) return true;
  std::error_code ec;
  std::filesystem::create_directories(bin, ec);
  const std::string source = "/proc/self/fd/" + std::to_string(keep);
  const bool bound = !ec && mount(source.c_str(), bin.c_str(), nullptr, MS_BIND, nullptr) == 0;
  if (!bound) *why = "cannot keep the programs in " + bin + " reachable: " + std::strerror(errno);
  close(keep);
  return bound;
}

}  // namespace vorna::testing
