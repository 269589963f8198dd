// The table and the mailbox service. Keys are stored cut to 22 characters,
// and requests are compared cut the same way, so a long key finds the entry
// it made.
#include "resident/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/textfile.h"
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

// CANVAS.DAT written with plain system calls: a resident killed in the middle
// must not leave the machine's busy byte raised, which the DOS file layer
// holds around each of its steps.
bool WriteCanvasLine(std::string_view value) {
  char path[4096];
  if (!dos::ResolveName(handoff::kCanvasFile, true, path)) return false;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string line(value);
  line += "\r\n";
  const bool written = WriteAll(fd, line);
  return close(fd) == 0 && written;
}

}  // namespace

int FindEntry(const ResidentData& data, std::string_view key) {
  const Text22 cut(key);
  for (int i = 0; i <= data.last_index && i < kTableEntries; ++i) {
    if (data.table[i].key == cut) return i;
  }
  return -1;
}

void ServeStore(ResidentData& data) {
  const std::string_view key = CountedView(data.mailbox_key);
  const std::string_view value = CountedView(data.mailbox_value);
  if (const int i = FindEntry(data, key); i >= 0) {
    data.table[i].value.Assign(value);
    return;
  }
  if (data.last_index >= kTableEntries - 1) return;  // full: dropped
  ++data.last_index;
  data.table[data.last_index].key.Assign(key);
  data.table[data.last_index].value.Assign(value);
}

bool ServeLookup(ResidentData& data) {
  const int i = FindEntry(data, CountedView(data.mailbox_key));
  if (i < 0) return true;
  return WriteCanvasLine(data.table[i].value.view());
}

void MailboxTick(std::uint16_t data_segment) {
  ResidentData& data = DataAt(data_segment);
  const pc::FarPtr flag{data_segment, handoff::kMailboxFlagOffset};
  switch (pc::LoadByteAtomic(flag)) {
    case handoff::kFlagStore:
      ServeStore(data);
      pc::StoreByteAtomic(flag, handoff::kFlagIdle);
      break;
    case handoff::kFlagLookup:
      // The look-up does file work: not while a program is inside DOS.
      // A program that died inside DOS is not waited for.
      if (pc::LoadByteAtomic(pc::kBusyByte) != 0 && pc::ReleaseBusyOfDeadHolders() != 0) break;
      ServeLookup(data);  // a failed write leaves the table and the resident as they were
      pc::StoreByteAtomic(flag, handoff::kFlagIdle);
      break;
    default:
      break;
  }
}

}  // namespace vorna::resident
