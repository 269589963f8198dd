// The mailbox client behind `vorna mail`: stores a key and a value in the
// resident popstore, or looks a key up, through the same mailbox putmail
// uses, and waits (bounded) until the resident has served the request.
#pragma once

#include <string>
#include <string_view>

namespace vorna::resident {

// Exit statuses of `vorna mail`.
inline constexpr int kMailOk = 0;
inline constexpr int kMailNotFound = 1;  // look-up: no entry with that key
inline constexpr int kMailUsage = 2;
inline constexpr int kMailNoResident = 3;  // no live popstore
inline constexpr int kMailTimeout = 4;     // the request was not served in time
inline constexpr int kMailIoError = 5;     // CANVAS.DAT could not be read or written

inline constexpr int kMailDefaultTimeoutMs = 2000;

// Each returns one of the statuses above; *error says why in one line.
int MailStore(std::string_view key, std::string_view value, int timeout_ms, std::string* error);
int MailLookup(std::string_view key, std::string* value, int timeout_ms, std::string* error);

// `vorna mail store KEY VALUE` / `vorna mail lookup KEY`; argv[0] is "mail".
int VornaMail(int argc, char** argv);

}  // namespace vorna::resident
