// The mailbox client. It finds the mailbox through MEMORY.DAT of the current
// directory when it names a live popstore's mailbox exactly, else through
// the one live popstore of the machine, and runs the shared client protocol.
#include "resident/mail_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handoff/handoff_files.h"
#include "handoff/resident_data.h"
#include "platform/dos/current_directory.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace vorna::resident {
namespace {

// True when `p` lies in the data segment of a live popstore.
bool InsideLiveResident(pc::FarPtr p) {
  for (const pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid == 0 || !pc::ResidentAlive(e)) continue;
    const std::uint32_t begin = pc::FarPtr{e.data_segment, 0}.linear().value;
    const std::uint32_t at = p.linear().value;
    if (at >= begin && at < begin + handoff::kResidentDataBytes) return true;
  }
  return false;
}

bool FindMailbox(handoff::MailboxAddresses* target, std::string* error) {
  handoff::MailboxAddresses published;
  if (handoff::ReadMailboxAddresses(&published) == 0) {
    if (handoff::MailboxOwner(published) != 0) {
      *target = published;
      return true;
    }
    // A stale file (its resident gone) is passed over; one that points into
    // a live copy elsewhere than its mailbox is not a mailbox at all.
    if (InsideLiveResident(published.flag) || InsideLiveResident(published.key) ||
        InsideLiveResident(published.value)) {
      *error =
          "MEMORY.DAT names addresses of the resident popstore that are not its mailbox; "
          "nothing stored";
      return false;
    }
  }
  std::uint16_t found = 0;
  int live = 0;
  for (const pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid != 0 && pc::ResidentAlive(e) && handoff::SignatureAt(e.data_segment)) {
      found = e.data_segment;
      ++live;
    }
  }
  if (live == 0) {
    pc::ReclaimDeadResidents();
    *error = "no resident popstore is running on this machine";
    return false;
  }
  if (live > 1) {
    *error = "several popstore copies are resident and MEMORY.DAT here names none of them";
    return false;
  }
  *target = handoff::MailboxAt(found);
  return true;
}

int StatusOf(handoff::Outcome outcome) {
  switch (outcome) {
    case handoff::Outcome::kDone:
      return kMailOk;
    case handoff::Outcome::kNotFound:
      return kMailNotFound;
    case handoff::Outcome::kTableFull:
      return kMailTableFull;
    case handoff::Outcome::kNoResident:
      return kMailNoResident;
    case handoff::Outcome::kNotServed:
      return kMailTimeout;
    case handoff::Outcome::kMailboxHeld:
      return kMailLockTimeout;
    case handoff::Outcome::kAnswerNotWritten:
      return kMailIoError;
    case handoff::Outcome::kUncertain:
      return kMailUncertain;
  }
  return kMailUncertain;
}

int Run(handoff::MailRequest request, std::string* value, std::string* error) {
  if (!FindMailbox(&request.at, error)) return kMailNoResident;
  handoff::MailResult result = handoff::Exchange(request);
  if (result.outcome != handoff::Outcome::kDone) *error = result.message;
  if (value != nullptr) *value = std::move(result.value);
  return StatusOf(result.outcome);
}

}  // namespace

int MailStore(std::string_view key, std::string_view value, int timeout_ms, std::string* error,
              int lock_wait_ms) {
  handoff::MailRequest r;
  r.flag = handoff::kFlagStore;
  r.key = key;
  r.value = value;
  r.serve_wait_ms = timeout_ms;
  r.lock_wait_ms = lock_wait_ms;
  return Run(r, nullptr, error);
}

int MailLookup(std::string_view key, std::string* value, int timeout_ms, std::string* error,
               int lock_wait_ms) {
  handoff::MailRequest r;
  r.flag = handoff::kFlagLookup;
  r.key = key;
  r.serve_wait_ms = timeout_ms;
  r.lock_wait_ms = lock_wait_ms;
  r.answer_here = true;
  return Run(r, value, error);
}

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: vorna mail store KEY VALUE\n"
               "       vorna mail lookup KEY\n"
               "Hands a request to the resident popstore through its mailbox and waits until\n"
               "the resident has taken it. A look-up prints the value found; the resident also\n"
               "writes it as the one line of CANVAS.DAT in the current directory.\n"
               "Exit status: 0 done, 1 key not found, 2 usage, 3 no resident popstore,\n"
               "4 not taken in time (withdrawn, nothing done), 5 CANVAS.DAT not written,\n"
               "6 table full (key not stored), 7 mailbox held by another client,\n"
               "8 the resident stopped while serving (outcome unknown).\n");
}

}  // namespace

int VornaMail(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return kMailOk;
  }
  const std::string verb = argc >= 2 ? argv[1] : "";
  std::string error;
  if ((verb == "store" && argc == 4) || (verb == "lookup" && argc == 3)) {
    dos::RecordCurrentDirectory();
  }
  if (verb == "store" && argc == 4) {
    const int status = MailStore(argv[2], argv[3], kMailDefaultTimeoutMs, &error);
    if (status != kMailOk) std::fprintf(stderr, "vorna mail: %s\n", error.c_str());
    return status;
  }
  if (verb == "lookup" && argc == 3) {
    std::string value;
    const int status = MailLookup(argv[2], &value, kMailDefaultTimeoutMs, &error);
    if (status == kMailOk) {
      std::printf("%s\n", value.c_str());
    } else {
      std::fprintf(stderr, "vorna mail: %s\n", error.c_str());
    }
    return status;
  }
  Usage(stderr);
  return kMailUsage;
}

}  // namespace vorna::resident
