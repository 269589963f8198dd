// The resident copy's interrupt routines: the timer, keyboard and idle hooks,
// the command handler with unloading, and the pop-up. They run in the
// resident process, entered from its tick thread or from a delivered
// interrupt, and share one NestingDepth under one mutex (the stack protocol).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "handoff/resident_data.h"
#include "platform/common/scoped_current.h"
#include "platform/pc/interrupts.h"

namespace vorna::resident {

// The copy this process is: its segments, the mutex its hooks share (the
// tick and socket threads both enter them) and whether it unloaded itself.
struct ResidentState {
  std::uint16_t psp = 0;
  std::uint16_t code = 0;
  std::uint16_t data = 0;
  std::recursive_mutex hook_mutex;
  std::atomic<bool> unloaded{false};
  // How deep this process is inside its hooks (under hook_mutex). Kept here,
  // not in the image, so that no value written there can hide a loop.
  int hook_depth = 0;
};

namespace detail {
extern ResidentState* g_resident;
}
// The copy in use: a default instance unless a ScopedResident installed
// another (tests holding two machines, each with its copy).
inline ResidentState& Resident() { return *detail::g_resident; }

// Makes `replacement` the copy in use until the scope ends, then puts the
// previous one back. Install it while no tick or socket thread runs.
using ScopedResident = ScopedCurrent<ResidentState, detail::g_resident>;

// Makes this process the resident copy whose PSP is `psp`: interrupts that
// lead into its code segment are served here.
void BecomeResident(std::uint16_t psp);

// Runs the routine request.handler names (the InterruptService of the copy).
bool ServeInterrupt(const pc::InterruptRequest& request, std::string* output);

// One timer tick: raises 1Ch when this copy heads its chain.
void TimerTick();

// True once the copy has unloaded itself (STOP): its memory is no longer its
// own and the process is to end.
bool Unloaded();

// Control codes of the command vector.
inline constexpr std::uint16_t kCodeStop = 1;
inline constexpr std::uint16_t kCodeHold = 2;
inline constexpr std::uint16_t kCodeGo = 3;

inline constexpr std::string_view kHeldMessage = "Pop up routine suspended";
inline constexpr std::string_view kRestartedMessage = "Pop up routine restarted";
inline constexpr std::string_view kRemovedMessage = "... Pop up routine removed from memory";
inline constexpr std::string_view kRefusedMessage =
    "Cannot de-install Pop-up -- other TSRs have been loaded";
inline constexpr std::string_view kPopupText = "Hello, world";

}  // namespace vorna::resident
