// The few fields of /proc/PID/stat the machine needs: whether a process
// still runs (and is the same one: its start time), whether it is stopped,
// and the controlling terminal that decides which machine a program joins.
#pragma once

#include <cstdint>

namespace vorna::pc {

struct ProcStat {
  char state = '?';              // field 3: R, S, D, T, t, Z, X, ...
  unsigned long tty = 0;         // field 7: the controlling terminal's device number
  std::uint64_t start_time = 0;  // field 22: clock ticks after boot
};

// Reads the stat line of `pid` (0: this process). False when there is no
// such process or the line cannot be read.
bool ReadProcStat(int pid, ProcStat* out);

}  // namespace vorna::pc
