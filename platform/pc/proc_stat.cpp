// Reading /proc/PID/stat.
#include "platform/pc/proc_stat.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vorna::pc {

ProcessStat ParseProcessStat(std::string_view text) {
  ProcessStat stat;
  const auto close_paren = text.rfind(')');
  if (close_paren == std::string_view::npos || close_paren + 2 >= text.size()) return stat;
  std::istringstream rest(std::string(text.substr(close_paren + 1)));
  std::string field;
  if (!(rest >> field) || field.size() != 1) return stat;
  stat.found = true;
  stat.state = field[0];
  for (int n = 4; n <= 22 && rest >> field; ++n) {
    if (n == 7) stat.tty = std::strtoul(field.c_str(), nullptr, 10);
    if (n == 22) stat.start_time = std::strtoull(field.c_str(), nullptr, 10);
  }
  return stat;
}

ProcessStat ReadProcessStat(int pid) {
  std::ifstream file(pid == 0 ? std::string("/proc/self/stat")
                              : "/proc/" + std::to_string(pid) + "/stat");
  if (!file) return {};
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ParseProcessStat(text);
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
