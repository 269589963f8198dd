// The client side of the mailbox: the one protocol every client follows
// (putmail and `vorna mail`).
//
// The mailbox has one slot and no lock of its own, so clients exclude each
// other with a client lock (flock on a file beside the image; the kernel
// drops it when a holder dies). Holding it, a client posts its request and
// waits until the resident has taken that request: the flag back at "i" and
// the resident's served count moved on. A client that gives up withdraws its
// request first (flag back to "i" while it is still its own), so a failure
// it reports means nothing was done. What a request did is read from the
// resident's table in the image, which only lock holders change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "handoff/handoff_files.h"

namespace vorna::handoff {

inline constexpr int kDefaultLockWaitMs = 5000;
inline constexpr int kDefaultServeWaitMs = 2000;

// Exit statuses both clients give for the same outcome.
inline constexpr int kStatusNotServed = 4;    // not served in time: withdrawn, nothing done
inline constexpr int kStatusTableFull = 6;    // a new key, and the table is full
inline constexpr int kStatusMailboxHeld = 7;  // another client kept the mailbox too long
inline constexpr int kStatusUncertain = 8;    // the resident stopped while serving it

enum class Outcome : std::uint8_t {
  kDone,              // stored, or looked up and answered in CANVAS.DAT
  kNotFound,          // look-up: no entry with that key
  kTableFull,         // store of a new key into a full table: dropped
  kNoResident,        // no live resident owns these addresses (or it died)
  kNotServed,         // not taken in time (or the resident is stopped): withdrawn
  kMailboxHeld,       // the client lock stayed taken past the wait
  kAnswerNotWritten,  // look-up found, but the resident could not write CANVAS.DAT
  kUncertain,         // the resident stopped in the middle of serving it
};

struct MailRequest {
  MailboxAddresses at;  // must be exactly a live resident's three fields
  std::uint8_t flag = kFlagStore;
  std::string_view key;
  std::string_view value;
  int lock_wait_ms = kDefaultLockWaitMs;
  int serve_wait_ms = kDefaultServeWaitMs;
  // Look-ups: hold the machine's current directory at this process's own
  // while the request is in flight, so the answer lands here.
  bool answer_here = false;
};

struct MailResult {
  Outcome outcome = Outcome::kNoResident;
  std::string value;    // look-up: the value found
  std::string message;  // one line, when not kDone
};

MailResult Exchange(const MailRequest& request);

// The data segment of the live popstore whose three mailbox fields are
// exactly `at` (same linear addresses), or 0.
std::uint16_t MailboxOwner(const MailboxAddresses& at);

// The client lock's file: beside the image.
std::string ClientLockPath();

}  // namespace vorna::handoff
