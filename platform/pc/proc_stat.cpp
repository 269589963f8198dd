// Reading /proc/PID/stat, with plain reads: programs read their own at
// start, and the first use of an iostream would set up the C++ locale there.
#include "platform/pc/proc_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vorna::pc {

ProcessStat ParseProcessStat(std::string_view text) {
  ProcessStat stat;
  const auto close_paren = text.rfind(')');
  if (close_paren == std::string_view::npos) return stat;
  std::string_view rest = text.substr(close_paren + 1);
  // Fields from 3 on, separated by blanks; each is taken as a number where
  // a number is wanted.
  const auto next_field = [&rest]() {
    const auto start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) return std::string_view{};
    rest.remove_prefix(start);
    const auto end = std::min(rest.find_first_of(" \n"), rest.size());
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
  };
  const std::string_view state = next_field();
  if (state.size() != 1) return stat;
  stat.found = true;
  stat.state = state[0];
  for (int n = 4; n <= 22; ++n) {
    const std::string_view field = next_field();
    if (field.empty()) break;
    if (n == 7) stat.tty = std::strtoul(std::string(field).c_str(), nullptr, 10);
    if (n == 22) stat.start_time = std::strtoull(std::string(field).c_str(), nullptr, 10);
  }
  return stat;
}

ProcessStat ReadProcessStat(int pid) {
  char path[32];
  if (pid == 0) {
    std::snprintf(path, sizeof path, "/proc/self/stat");
  } else {
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  }
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[1024];  // a stat line is about 300 characters; field 22 comes early
  std::size_t size = 0;
  while (size < sizeof text) {
    const ssize_t n = ::read(fd, text + size, sizeof text - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ParseProcessStat(std::string_view(text, size));
}

std::uint64_t ProcessStartTime(int pid) {
  if (pid <= 0) return 0;
  const ProcessStat stat = ReadProcessStat(pid);
  if (!stat.found || stat.state == 'Z' || stat.state == 'X' || stat.state == 'x') return 0;
  return stat.start_time;
}

bool ProcessStopped(int pid) {
  if (pid <= 0) return false;
  const ProcessStat stat = ReadProcessStat(pid);
  return stat.state == 'T' || stat.state == 't';
}

}  // namespace vorna::pc
