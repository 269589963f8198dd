// The busy byte with its holders: every process that raises the byte is
// recorded in the host area with its share, so that the share of a process
// that died inside a DOS service (killed while opening a FIFO, say) can be
// taken back by whoever waits for the byte to drop.
//
// The byte and the record change in two stores, so a process can die between
// them. Nobody therefore subtracts a dead holder's recorded share; whoever
// takes shares back sets the byte to the sum of the live holders' shares,
// read while no live holder was in the middle of a change (each holder's
// `steps` counter is odd during one, like a sequence lock). Every change
// after that moment moves a share and the byte by the same amount, so the
// correction stays right however the holders go on.
#include <pthread.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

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
  pid_t pid = cached_pid.load(std::memory_order_relaxed);
  if (pid != 0) return pid;
  // Kept only once a fork is known to make the child forget it.
  static const bool registered = pthread_atfork(nullptr, nullptr, ForgetPid) == 0;
  pid = getpid();
  if (registered) cached_pid.store(pid, std::memory_order_relaxed);
  return pid;
}

OwnSlot& Own() { return Machine().busy; }

// A process has one record, which its threads share: their changes of it
// take turns, so that `steps` is odd exactly while one is in progress. A
// process with one thread (the C library clears its flag for good when a
// second one starts) has nobody to take turns with, and a channel read
// raises and lowers the byte once each: it skips the lock.
std::mutex own_record_mutex;

// How long a process waits for a free holder slot before it looks again.
constexpr auto kSlotWait = std::chrono::milliseconds(2);
// How often taking shares back looks for a moment without a change in
// progress before it leaves the byte as it is.
constexpr int kConsistentReadAttempts = 2000;

// Moves the byte by `delta` (taking back, or a repair), kept within 0..255.
void AddToBusy(int delta) {
  std::uint8_t* busy = Pointer(kBusyByte);
  std::uint8_t now = __atomic_load_n(busy, __ATOMIC_SEQ_CST);
  for (;;) {
    int next = now + delta;
    if (next < 0) next = 0;
    if (next > 255) next = 255;
    if (__atomic_compare_exchange_n(busy, &now, static_cast<std::uint8_t>(next), false,
                                    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
      return;
    }
  }
}

// One change of this holder's share and of the byte, bracketed by `steps`.
void ChangeShare(BusyHolder& h, int delta) {
  __atomic_add_fetch(&h.steps, 1u, __ATOMIC_SEQ_CST);
  if (delta > 0) {
    __atomic_add_fetch(&h.depth, 1u, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(Pointer(kBusyByte), std::uint8_t{1}, __ATOMIC_SEQ_CST);
  } else {
    __atomic_sub_fetch(&h.depth, 1u, __ATOMIC_SEQ_CST);
    AddToBusy(-1);
  }
  __atomic_add_fetch(&h.steps, 1u, __ATOMIC_SEQ_CST);
}

// Claims a free holder slot for this process; -1 when all are taken.
int ClaimSlot(const OwnSlot& own) {
  for (int i = 0; i < kMaxBusyHolders; ++i) {
    BusyHolder& h = image().host.busy_holders[i];
    std::int32_t expected = 0;
    if (__atomic_compare_exchange_n(&h.pid, &expected, own.pid, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST)) {
      __atomic_store_n(&h.depth, 0u, __ATOMIC_SEQ_CST);
      __atomic_store_n(&h.start_time, own.start_time, __ATOMIC_SEQ_CST);
      return i;
    }
  }
  return -1;
}

bool HolderDead(const BusyHolder& h) {
  const std::int32_t pid = __atomic_load_n(&h.pid, __ATOMIC_SEQ_CST);
  if (pid == 0) return false;
  const std::uint64_t recorded = __atomic_load_n(&h.start_time, __ATOMIC_SEQ_CST);
  const std::uint64_t actual = ProcessStartTime(pid);
  // A slot still being claimed has no start time yet: its process decides.
  return actual == 0 || (recorded != 0 && recorded != actual);
}

// This process's record, when it is still the one in the host area (a reset
// wipes the table, and with it the share).
BusyHolder* OwnRecord(OwnSlot& own) {
  if (own.slot < 0 || own.pid != ThisPid()) return nullptr;
  BusyHolder& h = image().host.busy_holders[own.slot];
  if (__atomic_load_n(&h.pid, __ATOMIC_SEQ_CST) != own.pid) {
    own.slot = -1;
    return nullptr;
  }
  return &h;
}

void FreeSlot(BusyHolder& h) {
  __atomic_store_n(&h.depth, 0u, __ATOMIC_SEQ_CST);
  __atomic_store_n(&h.start_time, std::uint64_t{0}, __ATOMIC_SEQ_CST);
  __atomic_store_n(&h.pid, 0, __ATOMIC_SEQ_CST);
}

void RaiseOwnShare() {
  OwnSlot& own = Own();
  const pid_t pid = ThisPid();
  if (own.pid != pid) own = OwnSlot{pid, ProcessStartTime(pid), -1};
  BusyHolder* h = OwnRecord(own);
  while (h == nullptr) {
    own.slot = ClaimSlot(own);
    if (own.slot < 0) {
      ReleaseBusyOfDeadHolders();  // slots of the dead become free
      own.slot = ClaimSlot(own);
    }
    if (own.slot >= 0) {
      h = &image().host.busy_holders[own.slot];
      break;
    }
    // Every slot is held by a live program inside a service: wait until one
    // leaves rather than raise a share that nobody could take back.
    std::this_thread::sleep_for(kSlotWait);
  }
  ChangeShare(*h, +1);
}

void LowerOwnShare() {
  OwnSlot& own = Own();
  BusyHolder* h = OwnRecord(own);
  if (h == nullptr) return;  // its share went with a reset of the machine
  if (__atomic_load_n(&h->depth, __ATOMIC_SEQ_CST) == 0) return;
  ChangeShare(*h, -1);
  if (__atomic_load_n(&h->depth, __ATOMIC_SEQ_CST) == 0) {
    FreeSlot(*h);
    own.slot = -1;
  }
}

}  // namespace

void RaiseBusy() {
  if (__libc_single_threaded != 0) return RaiseOwnShare();
  const std::lock_guard<std::mutex> turn(own_record_mutex);
  RaiseOwnShare();
}

void LowerBusy() {
  if (__libc_single_threaded != 0) return LowerOwnShare();
  const std::lock_guard<std::mutex> turn(own_record_mutex);
  LowerOwnShare();
}

std::uint8_t ReleaseBusyOfDeadHolders() {
  Lock lock;
  BusyHolder* holders = image().host.busy_holders;
  for (int attempt = 0; attempt < kConsistentReadAttempts; ++attempt) {
    std::uint32_t steps[kMaxBusyHolders];
    bool dead[kMaxBusyHolders] = {};
    bool settled = true;
    for (int i = 0; i < kMaxBusyHolders && settled; ++i) {
      steps[i] = __atomic_load_n(&holders[i].steps, __ATOMIC_SEQ_CST);
      dead[i] = HolderDead(holders[i]);
      // A live holder in the middle of a change finishes it in a moment; a
      // dead one never will, and its share is left out anyway.
      settled = (steps[i] % 2 == 0) || dead[i];
    }
    if (!settled) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      continue;
    }
    const int byte = __atomic_load_n(Pointer(kBusyByte), __ATOMIC_SEQ_CST);
    long live_sum = 0;
    for (int i = 0; i < kMaxBusyHolders; ++i) {
      if (__atomic_load_n(&holders[i].pid, __ATOMIC_SEQ_CST) == 0 || dead[i]) continue;
      live_sum += __atomic_load_n(&holders[i].depth, __ATOMIC_SEQ_CST);
    }
    bool unchanged = true;
    for (int i = 0; i < kMaxBusyHolders && unchanged; ++i) {
      unchanged = __atomic_load_n(&holders[i].steps, __ATOMIC_SEQ_CST) == steps[i];
    }
    if (!unchanged) continue;
    // At the moment `byte` was read, the live shares summed to live_sum.
    if (live_sum > 255) live_sum = 255;
    if (byte != live_sum) AddToBusy(static_cast<int>(live_sum) - byte);
    for (int i = 0; i < kMaxBusyHolders; ++i) {
      if (!dead[i]) continue;
      // One that died in the middle of a change leaves `steps` odd: made even
      // for the slot's next holder.
      if (steps[i] % 2 != 0) __atomic_add_fetch(&holders[i].steps, 1u, __ATOMIC_SEQ_CST);
      FreeSlot(holders[i]);
    }
    break;
  }
  return LoadByteAtomic(kBusyByte);
}

}  // namespace vorna::pc
