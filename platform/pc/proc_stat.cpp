// Parsing /proc/PID/stat with plain reads: the fields after the command
// name, which is in parentheses and may itself hold spaces and ')', so the
// fields are counted from the last ')'.
#include "platform/pc/proc_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorna::pc {

bool ReadProcStat(int pid, ProcStat* out) {
  char path[32];
  if (pid == 0) {
    std::snprintf(path, sizeof path, "/proc/self/stat");
  } else {
    if (pid < 0) return false;
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  }
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  std::size_t size = 0;
  while (size < sizeof text - 1) {
    const ssize_t n = ::read(fd, text + size, sizeof text - 1 - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text[size] = '\0';
  char* p = std::strrchr(text, ')');
  if (p == nullptr) return false;
  ++p;
  // Field 3 onwards, separated by single spaces.
  ProcStat stat;
  for (int field = 3; field <= 22; ++field) {
    while (*p == ' ') ++p;
    if (*p == '\0') return false;
    char* end = p;
    while (*end != ' ' && *end != '\0') ++end;
    if (field == 3) stat.state = *p;
    if (field == 7) stat.tty = std::strtoul(p, nullptr, 10);
    if (field == 22) stat.start_time = std::strtoull(p, nullptr, 10);
    p = end;
  }
  *out = stat;
  return true;
}

}  // namespace vorna::pc
