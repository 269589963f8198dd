// The mailbox client behind `vorna mail`: stores a key and a value in the
// resident popstore, or looks a key up, through the same mailbox and the
// same protocol putmail uses (handoff/mailbox_protocol.h).
#pragma once

#include <string>
#include <string_view>

#include "handoff/mailbox_protocol.h"

namespace vorna::resident {

// Exit statuses of `vorna mail`.
inline constexpr int kMailOk = 0;
inline constexpr int kMailNotFound = 1;  // look-up: no entry with that key
inline constexpr int kMailUsage = 2;
inline constexpr int kMailNoResident = 3;  // no live popstore, or MEMORY.DAT names no mailbox
inline constexpr int kMailTimeout = handoff::kStatusNotServed;  // withdrawn: nothing done
inline constexpr int kMailIoError = 5;  // the resident could not write CANVAS.DAT
inline constexpr int kMailTableFull = handoff::kStatusTableFull;
inline constexpr int kMailLockTimeout = handoff::kStatusMailboxHeld;
inline constexpr int kMailUncertain = handoff::kStatusUncertain;

inline constexpr int kMailDefaultTimeoutMs = handoff::kDefaultServeWaitMs;

// Each returns one of the statuses above; *error says why in one line.
// timeout_ms bounds the wait for the resident, lock_wait_ms the wait for
// other clients.
int MailStore(std::string_view key, std::string_view value, int timeout_ms, std::string* error,
              int lock_wait_ms = handoff::kDefaultLockWaitMs);
// The answer lands in CANVAS.DAT of this process's working directory; the
// value found is also returned.
int MailLookup(std::string_view key, std::string* value, int timeout_ms, std::string* error,
               int lock_wait_ms = handoff::kDefaultLockWaitMs);

// `vorna mail store KEY VALUE` / `vorna mail lookup KEY`; argv[0] is "mail".
int VornaMail(int argc, char** argv);

}  // namespace vorna::resident
