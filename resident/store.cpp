// The table and the mailbox service. Keys are stored cut to 22 characters,
// and requests are compared cut the same way, so a long key finds the entry
// it made.
#include "resident/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/current_directory.h"
#include "platform/pc/machine.h"

namespace vorna::resident {
namespace {

std::string_view CountedView(const std::uint8_t (&field)[handoff::kMailboxTextBytes]) {
  return std::string_view(reinterpret_cast<const char*>(field + 1), field[0]);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

// The directory a look-up answers into: the machine's current directory,
// else (none recorded) the resident's own.
std::string AnswerDirectory() {
  std::string dir;
  if (dos::ReadCurrentDirectory(&dir)) return dir;
  return ".";
}

// The name of CANVAS.DAT in `dir_fd` as it is spelt there (names are
// case-blind), or the name as given when there is none yet.
std::string CanvasNameIn(int dir_fd) {
  std::string name(handoff::kCanvasFile);
  const int scan_fd = dup(dir_fd);
  if (scan_fd < 0) return name;
  DIR* d = fdopendir(scan_fd);
  if (d == nullptr) {
    close(scan_fd);
    return name;
  }
  while (const dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      name = e->d_name;
      break;
    }
  }
  closedir(d);
  return name;
}

// The directory comes from the image, where any program of the user may
// have recorded it; the machine image's own rule holds there: a directory
// that other users can write (where they could plant a link named
// CANVAS.DAT) is not written in. Owned by the user or by root, as /home is.
bool DirectoryClosedToOthers(int dir_fd) {
  struct stat st {};
  return fstat(dir_fd, &st) == 0 && (st.st_uid == geteuid() || st.st_uid == 0) &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// CANVAS.DAT written with plain system calls: a resident killed in the middle
// must not leave the machine's busy byte raised, which the DOS file layer
// holds around each of its steps. Returns the look-up's result byte.
std::uint8_t WriteCanvasLine(std::string_view value) {
  const std::string dir = AnswerDirectory();
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return handoff::kLookupWriteFailed;
  if (!DirectoryClosedToOthers(dir_fd)) {
    close(dir_fd);
    return handoff::kLookupDirectoryOpen;
  }
  const std::string name = CanvasNameIn(dir_fd);
  const int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  close(dir_fd);
  if (fd < 0) return handoff::kLookupWriteFailed;
  std::string line(value);
  line += "\r\n";
  const bool written = WriteAll(fd, line);
  return close(fd) == 0 && written ? handoff::kLookupWritten : handoff::kLookupWriteFailed;
}

}  // namespace

int FindEntry(const ResidentData& data, std::string_view key) {
  const std::string_view cut = key.substr(0, Text22::kCapacity);
  const int last = CheckedLastIndex(data.last_index);
  for (int i = 0; i <= last; ++i) {
    if (KeyOf(data.table[i]) == cut) return i;
  }
  return -1;
}

void ServeStore(ResidentData& data) {
  // The image is shared: a LastIndex that is no index of the table is taken
  // as the empty table's, never used to index.
  data.last_index = static_cast<std::int16_t>(CheckedLastIndex(data.last_index));
  const std::string_view key = CountedView(data.mailbox_key);
  const std::string_view value = CountedView(data.mailbox_value);
  if (const int i = FindEntry(data, key); i >= 0) {
    data.table[i].value.Assign(value);
    return;
  }
  if (data.last_index >= kTableEntries - 1) return;  // full: dropped
  const int next = data.last_index + 1;
  data.table[next].key.Assign(key);
  data.table[next].value.Assign(value);
  data.last_index = static_cast<std::int16_t>(next);
}

bool ServeLookup(ResidentData& data) {
  const int i = FindEntry(data, CountedView(data.mailbox_key));
  if (i < 0) {
    data.lookup_result = handoff::kLookupNotFound;
    return true;
  }
  data.lookup_result = WriteCanvasLine(data.table[i].value.view());
  return data.lookup_result == handoff::kLookupWritten;
}

namespace {

void Serve(std::uint16_t data_segment, bool file_work_allowed) {
  ResidentData& data = DataAt(data_segment);
  const pc::FarPtr flag{data_segment, handoff::kMailboxFlagOffset};
  std::uint8_t* serving = pc::Pointer(pc::FarPtr{data_segment, handoff::kMailboxServingOffset});
  auto* served = reinterpret_cast<std::uint16_t*>(
      pc::Pointer(pc::FarPtr{data_segment, handoff::kServedCountOffset}));
  // Raised before the flag is read, so that a client withdrawing its request
  // (flag back to "i") knows whether this tick may already have taken it.
  __atomic_store_n(serving, std::uint8_t{1}, __ATOMIC_SEQ_CST);
  const std::uint8_t request = __atomic_load_n(pc::Pointer(flag), __ATOMIC_SEQ_CST);
  bool served_now = false;
  switch (request) {
    case handoff::kFlagStore:
      ServeStore(data);
      served_now = true;
      break;
    case handoff::kFlagLookup:
      // The look-up does file work: not while a program is inside DOS, save
      // at the idle moment it offers. A program that died inside DOS is not
      // waited for.
      if (!file_work_allowed && pc::LoadByteAtomic(pc::kBusyByte) != 0 &&
          pc::ReleaseBusyOfDeadHolders() != 0) {
        break;
      }
      ServeLookup(data);  // a failed write leaves the table and the resident as they were
      served_now = true;
      break;
    default:
      break;
  }
  if (served_now) {
    __atomic_add_fetch(served, std::uint16_t{1}, __ATOMIC_SEQ_CST);
    pc::StoreByteAtomic(flag, handoff::kFlagIdle);
  }
  __atomic_store_n(serving, std::uint8_t{0}, __ATOMIC_SEQ_CST);
}

}  // namespace

void MailboxTick(std::uint16_t data_segment) { Serve(data_segment, false); }

void ServeMailboxAtIdle(std::uint16_t data_segment) { Serve(data_segment, true); }

}  // namespace vorna::resident
