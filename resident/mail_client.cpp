// The mailbox client. It finds the mailbox through MEMORY.DAT of the current
// directory when a live popstore owns those addresses, else through the one
// live popstore of the machine; clients are serialised among themselves by a
// lock file next to the image, since the mailbox itself has no lock.
//
// A look-up cannot tell "not found" from an answer equal to the old
// CANVAS.DAT. The client therefore puts a marker into the resident's
// CANVAS.DAT first and puts the old content back when the marker survives.
#include "resident/mail_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "handoff/handoff_files.h"
#include "platform/dos/textfile.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "resident/resident_data.h"

namespace vorna::resident {
namespace {

constexpr std::string_view kLookupMarker = "\x1A vorna mail: look-up pending\r\n";

struct Target {
  handoff::MailboxAddresses addresses;
  int pid = 0;
};

bool FindTarget(Target* target, std::string* error) {
  handoff::MailboxAddresses published;
  std::string reason;
  if (handoff::ReadMailboxAddresses(&published) == 0 &&
      handoff::MailboxOwnedByResident(published, 255, 255, &reason)) {
    // The owner may die between the two looks; then search as below.
    if (const pc::ResidentEntry* owner = pc::LiveResidentWithData(published.flag.segment)) {
      target->addresses = published;
      target->pid = owner->pid;
      return true;
    }
  }
  const pc::ResidentEntry* found = nullptr;
  int live = 0;
  for (const pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid != 0 && pc::ResidentAlive(e) && handoff::SignatureAt(e.data_segment)) {
      found = &e;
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
  target->addresses = handoff::MailboxAt(found->data_segment);
  target->pid = found->pid;
  return true;
}

// Serialises mailbox clients (flock: released if a client dies).
class ClientLock {
 public:
  ClientLock() {
    const std::string path = pc::image_path() + ".mail";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ClientLock() {
    if (fd_ >= 0) close(fd_);
  }
  ClientLock(const ClientLock&) = delete;
  ClientLock& operator=(const ClientLock&) = delete;

 private:
  int fd_ = -1;
};

// Waits until the flag reads "i"; false on timeout or when the owner died.
bool WaitIdle(const Target& t, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (int round = 0;; ++round) {
    if (pc::LoadByteAtomic(t.addresses.flag) == handoff::kFlagIdle) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (round % 64 == 63 && pc::ProcessStartTime(t.pid) == 0) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

int Send(const Target& t, std::string_view key, std::string_view value, std::uint8_t flag,
         int timeout_ms, std::string* error) {
  if (!WaitIdle(t, timeout_ms)) {
    *error = "the mailbox is busy with an earlier request that is not being served";
    return kMailTimeout;
  }
  handoff::StoreCountedText(t.addresses.key, key);
  handoff::StoreCountedText(t.addresses.value, value);
  pc::StoreByteAtomic(t.addresses.flag, flag);
  if (!WaitIdle(t, timeout_ms)) {
    if (pc::ProcessStartTime(t.pid) == 0) {
      pc::ReclaimDeadResidents();
      *error = "the resident popstore died before serving the request";
      return kMailNoResident;
    }
    *error = "the resident popstore did not serve the request in time";
    return kMailTimeout;
  }
  return kMailOk;
}

// CANVAS.DAT in the resident's working directory, matched ignoring case.
std::string CanvasPathOf(int pid) {
  char cwd[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  const ssize_t n = readlink(link.c_str(), cwd, sizeof cwd - 1);
  if (n <= 0) return {};
  cwd[n] = '\0';
  const std::string dir(cwd);
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, std::string(handoff::kCanvasFile).c_str()) == 0) {
        std::string found = dir + "/" + e->d_name;
        closedir(d);
        return found;
      }
    }
    closedir(d);
  }
  return dir + "/" + std::string(handoff::kCanvasFile);
}

std::optional<std::string> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Put(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

Target* Locate(Target* t, std::string* error) { return FindTarget(t, error) ? t : nullptr; }

}  // namespace

int MailStore(std::string_view key, std::string_view value, int timeout_ms, std::string* error) {
  Target t;
  if (Locate(&t, error) == nullptr) return kMailNoResident;
  ClientLock lock;
  return Send(t, key.substr(0, 255), value.substr(0, 255), handoff::kFlagStore, timeout_ms, error);
}

int MailLookup(std::string_view key, std::string* value, int timeout_ms, std::string* error) {
  Target t;
  if (Locate(&t, error) == nullptr) return kMailNoResident;
  ClientLock lock;
  const std::string path = CanvasPathOf(t.pid);
  if (path.empty()) {
    *error = "cannot find the resident popstore's working directory";
    return kMailNoResident;
  }
  const std::optional<std::string> before = Slurp(path);
  if (!Put(path, kLookupMarker)) {
    *error = "cannot write " + path;
    return kMailIoError;
  }
  const int status = Send(t, key.substr(0, 255), "", handoff::kFlagLookup, timeout_ms, error);
  const std::optional<std::string> after = Slurp(path);
  if (status != kMailOk || !after.has_value() || *after == kLookupMarker) {
    // Not found (or not served): CANVAS.DAT goes back to what it held.
    if (before.has_value()) {
      Put(path, *before);
    } else {
      unlink(path.c_str());
    }
    if (status != kMailOk) return status;
    *error = "no entry with that key";
    return kMailNotFound;
  }
  std::string line = *after;
  const auto end = line.find_first_of("\r\x1A");
  if (end != std::string::npos) line.resize(end);
  *value = line;
  return kMailOk;
}

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: vorna mail store KEY VALUE\n"
               "       vorna mail lookup KEY\n"
               "Hands a request to the resident popstore through its mailbox and waits until\n"
               "it is served. A look-up prints the value found.\n"
               "Exit status: 0 done, 1 key not found, 2 usage, 3 no resident popstore,\n"
               "4 request not served in time, 5 CANVAS.DAT not accessible.\n");
}

}  // namespace

int VornaMail(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return kMailOk;
  }
  const std::string verb = argc >= 2 ? argv[1] : "";
  std::string error;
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
