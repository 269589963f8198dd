// What the suite reads of a process from /proc/PID/stat: its state, its
// controlling terminal and its start time. One parser for every caller (the
// machine's choice of image, resident liveness, the busy byte's holders).
#pragma once

#include <cstdint>
#include <string_view>

namespace vorna::pc {

struct ProcessStat {
  bool found = false;
  char state = 0;                // field 3: R, S, T (stopped), Z (zombie), ...
  unsigned long tty = 0;         // field 7: the controlling terminal's device number
  std::uint64_t start_time = 0;  // field 22: clock ticks since boot
};

// Parses the text of a stat file. The command name (field 2) may hold
// spaces and parentheses: fields are counted from its last ')'.
ProcessStat ParseProcessStat(std::string_view text);
// Reads /proc/PID/stat (pid 0: this process).
ProcessStat ReadProcessStat(int pid);

// The start time of a live process, 0 when there is no such process or it
// is a zombie.
std::uint64_t ProcessStartTime(int pid);
// True while the process is stopped (SIGSTOP, Ctrl-Z, a debugger).
bool ProcessStopped(int pid);

}  // namespace vorna::pc
