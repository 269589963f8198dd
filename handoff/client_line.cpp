// The mailbox clients' line, kept in the image's host area (mail_line,
// next_mail_ticket): a ticket per client, the smallest live ticket first.
#include "handoff/client_line.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace vorna::handoff {
namespace {

// How often (in polls of FirstInLine) the clients ahead are checked for
// life; between checks only the tickets are compared.
constexpr unsigned kLivenessEveryPolls = 16;

pc::MailWaiter* Line() { return pc::image().host.mail_line; }

bool WaiterDead(const pc::MailWaiter& w) {
  const std::int32_t pid = __atomic_load_n(&w.pid, __ATOMIC_ACQUIRE);
  if (pid == 0) return false;
  const std::uint64_t recorded = __atomic_load_n(&w.start_time, __ATOMIC_ACQUIRE);
  const std::uint64_t actual = pc::ProcessStartTime(pid);
  return actual == 0 || (recorded != 0 && recorded != actual);
}

// Takes a dead client's place out of the line. The ticket is compared and
// cleared first, so that two clients clearing the same place never clear a
// newcomer's.
void Remove(pc::MailWaiter& w, std::uint64_t ticket) {
  if (__atomic_compare_exchange_n(&w.ticket, &ticket, std::uint64_t{0}, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE)) {
    __atomic_store_n(&w.start_time, std::uint64_t{0}, __ATOMIC_RELEASE);
    __atomic_store_n(&w.pid, 0, __ATOMIC_RELEASE);
  }
}

// Tells the places one process holds apart (threads in line, or a place
// taken again after a reset restarted the tickets).
std::atomic<unsigned> g_next_mark{1};

bool TryJoin(LinePlace* place) {
  const std::int32_t pid = getpid();
  const unsigned mark = g_next_mark.fetch_add(1, std::memory_order_relaxed);
  pc::MailWaiter* line = Line();
  for (int i = 0; i < pc::kMaxMailWaiters; ++i) {
    std::int32_t free_slot = 0;
    if (!__atomic_compare_exchange_n(&line[i].pid, &free_slot, pid, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
      continue;
    }
    __atomic_store_n(&line[i].mark, mark, __ATOMIC_RELEASE);
    __atomic_store_n(&line[i].start_time, pc::ProcessStartTime(pid), __ATOMIC_RELEASE);
    const std::uint64_t ticket =
        __atomic_add_fetch(&pc::image().host.next_mail_ticket, std::uint64_t{1}, __ATOMIC_ACQ_REL);
    __atomic_store_n(&line[i].ticket, ticket, __ATOMIC_RELEASE);
    *place = LinePlace{i, ticket, mark, 0};
    return true;
  }
  return false;
}

void ClearDead() {
  pc::MailWaiter* line = Line();
  for (int i = 0; i < pc::kMaxMailWaiters; ++i) {
    // A client that died while claiming its place left no ticket: it goes too.
    const std::uint64_t ticket = __atomic_load_n(&line[i].ticket, __ATOMIC_ACQUIRE);
    if (WaiterDead(line[i])) Remove(line[i], ticket);
  }
}

}  // namespace

bool JoinLine(LinePlace* place, std::chrono::steady_clock::time_point deadline) {
  for (int round = 0;; ++round) {
    if (TryJoin(place)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (round % 16 == 0) ClearDead();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool FirstInLine(LinePlace* place) {
  pc::MailWaiter* line = Line();
  const pc::MailWaiter& mine = line[place->slot];
  if (__atomic_load_n(&mine.ticket, __ATOMIC_ACQUIRE) != place->ticket ||
      __atomic_load_n(&mine.mark, __ATOMIC_ACQUIRE) != place->mark ||
      __atomic_load_n(&mine.pid, __ATOMIC_ACQUIRE) != getpid()) {
    // Wiped by a reset of the machine: in line again, at the end.
    TryJoin(place);
    return false;
  }
  const bool look_up = ++place->polls % kLivenessEveryPolls == 0;
  bool first = true;
  for (int i = 0; i < pc::kMaxMailWaiters; ++i) {
    const std::uint64_t ticket = __atomic_load_n(&line[i].ticket, __ATOMIC_ACQUIRE);
    if (ticket == 0 || ticket >= place->ticket) continue;
    if (look_up && WaiterDead(line[i])) {
      Remove(line[i], ticket);
      continue;
    }
    first = false;
  }
  return first;
}

void LeaveLine(LinePlace* place) {
  if (place->slot < 0) return;
  pc::MailWaiter& w = Line()[place->slot];
  std::uint64_t ticket = place->ticket;
  // Only its own place: after a reset the slot may hold another's ticket.
  if (__atomic_load_n(&w.pid, __ATOMIC_ACQUIRE) == getpid() &&
      __atomic_load_n(&w.mark, __ATOMIC_ACQUIRE) == place->mark &&
      __atomic_compare_exchange_n(&w.ticket, &ticket, std::uint64_t{0}, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE)) {
    __atomic_store_n(&w.start_time, std::uint64_t{0}, __ATOMIC_RELEASE);
    __atomic_store_n(&w.pid, 0, __ATOMIC_RELEASE);
  }
  place->slot = -1;
}

}  // namespace vorna::handoff
