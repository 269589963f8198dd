// The busy byte with its holders: every process that raises the byte is
// recorded in the host area with its share, so that the share of a process
// that died inside a DOS service (killed while opening a FIFO, say) can be
// taken back by whoever waits for the byte to drop.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace vorna::pc {
namespace {

using OwnSlot = MachineState::BusyRecord;

// getpid() is a system call, and a channel read or write raises and lowers
// the byte once each: the pid is kept, and forgotten in a forked child.
std::atomic<pid_t> cached_pid{0};

void ForgetPid() { cached_pid.store(0, std::memory_order_relaxed); }

pid_t ThisPid() {
  static const bool registered = pthread_atfork(nullptr, nullptr, ForgetPid) == 0;
  pid_t pid = cached_pid.load(std::memory_order_relaxed);
  if (pid == 0 || !registered) {
    pid = getpid();
    cached_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

OwnSlot& Own() { return Machine().busy; }

// Lowers the busy byte by `by`, never below 0 (a share taken back twice, or
// a process that died between its two steps, must not wrap it round).
void SubtractFromBusy(std::uint32_t by) {
  std::uint8_t* busy = Pointer(kBusyByte);
  std::uint8_t now = __atomic_load_n(busy, __ATOMIC_ACQUIRE);
  for (;;) {
    const auto next = static_cast<std::uint8_t>(now > by ? now - by : 0);
    if (__atomic_compare_exchange_n(busy, &now, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      return;
    }
  }
}

// Claims a free holder slot for this process; -1 when all are taken.
int ClaimSlot(const OwnSlot& own) {
  for (int i = 0; i < kMaxBusyHolders; ++i) {
    BusyHolder& h = image().host.busy_holders[i];
    std::int32_t expected = 0;
    if (__atomic_compare_exchange_n(&h.pid, &expected, own.pid, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
      __atomic_store_n(&h.depth, 0u, __ATOMIC_RELEASE);
      __atomic_store_n(&h.start_time, own.start_time, __ATOMIC_RELEASE);
      return i;
    }
  }
  return -1;
}

bool HolderDead(const BusyHolder& h) {
  const std::int32_t pid = __atomic_load_n(&h.pid, __ATOMIC_ACQUIRE);
  if (pid == 0) return false;
  const std::uint64_t recorded = __atomic_load_n(&h.start_time, __ATOMIC_ACQUIRE);
  const std::uint64_t actual = ProcessStartTime(pid);
  // A slot still being claimed has no start time yet: its process decides.
  return actual == 0 || (recorded != 0 && recorded != actual);
}

}  // namespace

void RaiseBusy() {
  OwnSlot& own = Own();
  const pid_t pid = ThisPid();
  if (own.pid != pid) own = OwnSlot{pid, ProcessStartTime(pid), -1};
  if (own.slot < 0) {
    own.slot = ClaimSlot(own);
    if (own.slot < 0) {
      ReleaseBusyOfDeadHolders();  // slots of the dead become free
      own.slot = ClaimSlot(own);
    }
  }
  // The share is recorded before the byte rises: a death between the two
  // can only make the byte drop early, never leave it raised.
  if (own.slot >= 0) {
    __atomic_add_fetch(&image().host.busy_holders[own.slot].depth, 1u, __ATOMIC_ACQ_REL);
  }
  __atomic_add_fetch(Pointer(kBusyByte), 1, __ATOMIC_ACQ_REL);
}

void LowerBusy() {
  SubtractFromBusy(1);
  OwnSlot& own = Own();
  if (own.slot < 0 || own.pid != ThisPid()) return;
  BusyHolder& h = image().host.busy_holders[own.slot];
  if (__atomic_load_n(&h.pid, __ATOMIC_ACQUIRE) != own.pid) {
    own.slot = -1;  // taken back meanwhile (the machine was reset)
    return;
  }
  const std::uint32_t depth = __atomic_load_n(&h.depth, __ATOMIC_ACQUIRE);
  if (depth > 1) {
    __atomic_sub_fetch(&h.depth, 1u, __ATOMIC_ACQ_REL);
    return;
  }
  __atomic_store_n(&h.depth, 0u, __ATOMIC_RELEASE);
  __atomic_store_n(&h.start_time, std::uint64_t{0}, __ATOMIC_RELEASE);
  __atomic_store_n(&h.pid, 0, __ATOMIC_RELEASE);
  own.slot = -1;
}

std::uint8_t ReleaseBusyOfDeadHolders() {
  Lock lock;
  for (BusyHolder& h : image().host.busy_holders) {
    if (!HolderDead(h)) continue;
    const std::uint32_t depth = __atomic_exchange_n(&h.depth, 0u, __ATOMIC_ACQ_REL);
    __atomic_store_n(&h.start_time, std::uint64_t{0}, __ATOMIC_RELEASE);
    __atomic_store_n(&h.pid, 0, __ATOMIC_RELEASE);
    if (depth > 0) SubtractFromBusy(depth);
  }
  return LoadByteAtomic(kBusyByte);
}

}  // namespace vorna::pc
