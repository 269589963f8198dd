// The mailbox client protocol: client lock, post, wait for the resident to
// take the request, withdraw on giving up, and the outcome read from the
// resident's table.
#include "handoff/mailbox_protocol.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "handoff/client_line.h"
#include "handoff/resident_data.h"
#include "platform/dos/current_directory.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace vorna::handoff {
namespace {

using Clock = std::chrono::steady_clock;

// How long a withdrawing client waits for a tick that was already looking at
// the flag to finish. A running tick takes microseconds; only a stopped
// resident keeps it longer.
constexpr int kTickFinishWaitMs = 250;

bool Stopped(int pid) { return pc::ProcessStopped(pid); }

std::string Pid(int pid) { return std::to_string(pid); }

std::string StoppedMessage(int pid) {
  return "the resident popstore (pid " + Pid(pid) + ") is stopped; `kill -CONT " + Pid(pid) +
         "` lets it go on, `vorna reset` recovers the machine";
}

// The client lock, held for one exchange. The holder writes its pid into the
// file so that a client that waits too long can name it.
class ClientLock {
 public:
  ClientLock() = default;
  ~ClientLock() {
    if (fd_ >= 0) close(fd_);  // closing drops the flock
  }
  ClientLock(const ClientLock&) = delete;
  ClientLock& operator=(const ClientLock&) = delete;

  bool Acquire(int wait_ms, std::string* why) {
    const std::string path = ClientLockPath();
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      *why = "cannot open the mailbox lock " + path;
      return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    // In line first, so that clients take the lock in the order they came.
    LinePlace place;
    if (!JoinLine(&place, deadline)) {
      *why = HeldMessage(wait_ms);
      return false;
    }
    for (;;) {
      if (FirstInLine(&place)) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
          LeaveLine(&place);
          *why = "cannot take the mailbox lock " + path;
          return false;
        }
      }
      if (Clock::now() >= deadline) {
        LeaveLine(&place);
        *why = HeldMessage(wait_ms);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    LeaveLine(&place);  // the next in line now waits for the lock itself
    const std::string me = Pid(getpid()) + "\n";
    if (ftruncate(fd_, 0) == 0 && pwrite(fd_, me.data(), me.size(), 0) < 0) {
      // The pid is only for messages; the lock holds without it.
    }
    return true;
  }

 private:
  std::string HeldMessage(int wait_ms) const {
    char text[32] = {};
    const ssize_t n = pread(fd_, text, sizeof text - 1, 0);
    const int holder = n > 0 ? std::atoi(text) : 0;
    std::string message = "the mailbox has been held by another client";
    if (holder > 0) {
      message += " (pid " + Pid(holder);
      if (Stopped(holder)) message += ", stopped: `kill -CONT " + Pid(holder) + "` lets it go on";
      message += ")";
    }
    return message + " for more than " + std::to_string(wait_ms) + " ms; nothing done";
  }

  int fd_ = -1;
};

struct Owner {
  std::uint16_t data = 0;
  int pid = 0;
  std::uint64_t start_time = 0;
};

bool Alive(const Owner& o) {
  return o.start_time != 0 && pc::ProcessStartTime(o.pid) == o.start_time;
}

bool FindOwner(const MailboxAddresses& at, Owner* owner) {
  const std::uint16_t data = MailboxOwner(at);
  if (data == 0) return false;
  for (const pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid != 0 && e.data_segment == data) {
      *owner = Owner{data, e.pid, e.start_time};
      return true;
    }
  }
  return false;
}

std::uint8_t* Byte(std::uint16_t data, std::uint16_t offset) {
  return pc::Pointer(pc::FarPtr{data, offset});
}
std::uint16_t ServedCount(std::uint16_t data) {
  return __atomic_load_n(reinterpret_cast<std::uint16_t*>(Byte(data, kServedCountOffset)),
                         __ATOMIC_SEQ_CST);
}

MailResult Fail(Outcome outcome, std::string message) {
  return MailResult{outcome, {}, std::move(message)};
}

MailResult NoResident() {
  return Fail(Outcome::kNoResident,
              "no resident popstore owns the mailbox addresses in " + std::string(kMemoryFile));
}

MailResult Died() {
  pc::ReclaimDeadResidents();
  return Fail(Outcome::kNoResident, "the resident popstore died before serving the request");
}

// Waits while the flag reads `pending` (its own request, or one a client
// left behind when it died). Returns the last flag read; stops early when
// the owner died or is stopped.
std::uint8_t WaitWhile(const Owner& o, std::uint8_t pending, Clock::time_point deadline) {
  const pc::FarPtr flag{o.data, kMailboxFlagOffset};
  for (int round = 1;; ++round) {
    const std::uint8_t now = pc::LoadByteAtomic(flag);
    if (now != pending || Clock::now() >= deadline) return now;
    if (round % 32 == 0 && (!Alive(o) || Stopped(o.pid))) return now;
    std::this_thread::sleep_for(std::chrono::microseconds(round < 64 ? 100 : 500));
  }
}

// What the resident did with a request it took, read from its table.
MailResult ReadOutcome(const Owner& o, const MailRequest& r) {
  const resident::ResidentData& d = resident::DataAt(o.data);
  const std::string_view key = r.key.substr(0, Text22::kCapacity);
  int found = -1;
  const int last = resident::CheckedLastIndex(d.last_index);
  for (int i = 0; i <= last && found < 0; ++i) {
    if (resident::KeyOf(d.table[i]) == key) found = i;
  }
  if (r.flag == kFlagStore) {
    if (found >= 0 && d.table[found].value.view() == r.value.substr(0, 255)) {
      return MailResult{Outcome::kDone, {}, {}};
    }
    if (found < 0 && last == resident::kTableEntries - 1) {
      return Fail(Outcome::kTableFull, "the table is full (102 keys); the new key was not stored");
    }
    return Fail(Outcome::kUncertain, "the resident's table does not hold the value just stored");
  }
  switch (d.lookup_result) {
    case kLookupWritten:
      if (found >= 0) return MailResult{Outcome::kDone, d.table[found].value.str(), {}};
      return Fail(Outcome::kUncertain, "the resident answered, but its table has no such key");
    case kLookupWriteFailed:
      return Fail(
          Outcome::kAnswerNotWritten,
          "the key was found, but the resident could not write " + std::string(kCanvasFile));
    case kLookupDirectoryOpen:
      return Fail(Outcome::kAnswerNotWritten,
                  "the key was found, but the current directory can be written by other users, "
                  "so the resident did not write " +
                      std::string(kCanvasFile) + " there; ask from a directory of your own");
    default:
      return Fail(Outcome::kNotFound, "no entry with that key");
  }
}

// Takes the request back while it is still pending. Returns true when
// nothing was done; false when the resident took it after all (*uncertain
// when it stopped in the middle, so that nobody can tell).
bool Withdraw(const Owner& o, std::uint8_t flag_value, std::uint16_t served_before,
              bool* uncertain) {
  std::uint8_t expected = flag_value;
  std::uint8_t* flag = Byte(o.data, kMailboxFlagOffset);
  if (!__atomic_compare_exchange_n(flag, &expected, kFlagIdle, false, __ATOMIC_SEQ_CST,
                                   __ATOMIC_SEQ_CST)) {
    return ServedCount(o.data) == served_before;  // taken just now (or reset by another)
  }
  // The tick raises its serving byte before it reads the flag: when it is down
  // now, no tick can still act on the request.
  const std::uint8_t* serving = Byte(o.data, kMailboxServingOffset);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTickFinishWaitMs);
  while (__atomic_load_n(serving, __ATOMIC_SEQ_CST) != 0) {
    if (Clock::now() >= deadline || !Alive(o)) {
      *uncertain = Alive(o);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return ServedCount(o.data) == served_before;
}

}  // namespace

std::string ClientLockPath() { return pc::image_path() + ".mail"; }

std::uint16_t MailboxOwner(const MailboxAddresses& at) {
  for (const pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid == 0 || !SignatureAt(e.data_segment) || !pc::ResidentAlive(e)) continue;
    const MailboxAddresses own = MailboxAt(e.data_segment);
    if (at.flag.linear().value == own.flag.linear().value &&
        at.key.linear().value == own.key.linear().value &&
        at.value.linear().value == own.value.linear().value) {
      return e.data_segment;
    }
  }
  return 0;
}

MailResult Exchange(const MailRequest& r) {
  ClientLock lock;
  std::string why;
  if (!lock.Acquire(r.lock_wait_ms, &why)) return Fail(Outcome::kMailboxHeld, why);
  const auto deadline = Clock::now() + std::chrono::milliseconds(r.serve_wait_ms);
  Owner o;
  if (!FindOwner(r.at, &o)) return NoResident();
  if (Stopped(o.pid)) return Fail(Outcome::kNotServed, StoppedMessage(o.pid));

  // A request left behind by a client that died after posting is served by
  // the next tick; wait for it rather than overwrite it.
  const pc::FarPtr flag{o.data, kMailboxFlagOffset};
  for (const std::uint8_t pending : {kFlagStore, kFlagLookup}) {
    if (WaitWhile(o, pending, deadline) == pending) {
      if (!Alive(o)) return Died();
      return Fail(Outcome::kNotServed, Stopped(o.pid)
                                           ? StoppedMessage(o.pid)
                                           : "the mailbox holds an earlier request that the "
                                             "resident popstore does not serve; nothing done");
    }
  }

  std::optional<dos::DirectoryPin> pin;
  if (r.answer_here) pin.emplace();
  std::uint16_t served_before = 0;
  {
    // The resident must not unload between the check and the stores.
    pc::Lock image_lock;
    if (!Alive(o) || MailboxOwner(r.at) != o.data) return NoResident();
    served_before = ServedCount(o.data);
    StoreCountedText(r.at.key, r.key.substr(0, 255));
    StoreCountedText(r.at.value, r.value.substr(0, 255));
    pc::StoreByteAtomic(flag, r.flag);
  }

  if (WaitWhile(o, r.flag, deadline) == r.flag) {
    bool uncertain = false;
    if (Withdraw(o, r.flag, served_before, &uncertain)) {
      if (!Alive(o)) return Died();
      if (Stopped(o.pid))
        return Fail(Outcome::kNotServed, StoppedMessage(o.pid) + "; nothing done");
      return Fail(Outcome::kNotServed,
                  "the resident popstore did not take the request in time; nothing done");
    }
    if (uncertain) {
      return Fail(Outcome::kUncertain,
                  "the resident popstore stopped while serving the request; it may still be "
                  "carried out (`vorna reset` recovers the machine)");
    }
    if (!Alive(o)) return Died();
  }
  if (ServedCount(o.data) == served_before) {
    if (!Alive(o)) return Died();
    return Fail(Outcome::kNotServed, "the request was cancelled by another program; nothing done");
  }
  return ReadOutcome(o, r);
}

}  // namespace vorna::handoff
