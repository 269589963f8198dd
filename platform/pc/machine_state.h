// What this process holds of the machine it works on: the image's mapping,
// the image lock's depth, its own record among the busy byte's holders, the
// resident served inside this process and the passed-over resident it told
// the user about. One
// MachineState per machine; Machine() is the current one (a default
// instance unless a ScopedMachine installed another), so a test can hold two
// machines at once and switch between them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/common/scoped_current.h"

namespace vorna::pc {

struct Image;
struct InterruptRequest;

// A resident's service routine: runs the handler request.handler names, for
// the resident living in this process or behind its socket. Returns true when
// a key passes on (ignored for other kinds); text written on the screen is
// appended to *output.
using InterruptService = bool (*)(const InterruptRequest& request, std::string* output);

struct MachineState {
  // The mapped image (nullptr: not attached) and its open file.
  int fd = -1;
  Image* image = nullptr;
  std::string path;
  // The image lock is re-entrant within the process: threads take the
  // mutex, the outermost holder the flock.
  std::recursive_mutex lock_mutex;
  int lock_depth = 0;
  // This process among the busy byte's holders in the host area.
  struct BusyRecord {
    pid_t pid = 0;
    std::uint64_t start_time = 0;
    int slot = -1;  // in the host area while this process holds a share
  } busy;
  // A resident whose hooks run in this process (the resident itself).
  struct LocalResident {
    std::uint16_t code_segment = 0;
    InterruptService service = nullptr;
  } local;
  // The passed-over resident (marked in the image) this process last told
  // the user about, so that it is told once.
  struct PassedOver {
    int pid = 0;
    std::uint64_t start_time = 0;
  } passed_over;
};

namespace detail {
extern MachineState* g_machine;
}

// The machine this process works on now. Read on every access to the
// image, so it is one load.
inline MachineState& Machine() { return *detail::g_machine; }

// Makes `machine` the current one until the scope ends, then puts the
// previous one back (its mapping untouched). The caller detaches what it
// attached in `machine` before the state goes away.
using ScopedMachine = ScopedCurrent<MachineState, detail::g_machine>;

}  // namespace vorna::pc
