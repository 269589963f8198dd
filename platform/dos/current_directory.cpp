// The current directory record in the DOS data area (0070:0400, up to the
// first memory control block), written under the image's lock and read
// without one (a sequence count, odd while a writer is at work).
#include "platform/dos/current_directory.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace vorna::dos {
namespace {

constexpr pc::FarPtr kRecordAt{pc::kDosSegment, 0x0400};
constexpr std::size_t kPathBytes = 1256;

struct DirectoryRecord {
  std::uint32_t sequence;
  std::int32_t pinned_pid;  // 0: not pinned
  std::uint64_t pinned_start_time;
  std::uint16_t length;  // 0: none recorded
  std::uint8_t pad[6];
  char path[kPathBytes];
};
static_assert(offsetof(DirectoryRecord, path) == 24);
static_assert(kRecordAt.linear().value + sizeof(DirectoryRecord) <=
                  pc::FarPtr{pc::kFirstMcbSegment, 0}.linear().value,
              "the record must end before the first memory block");
static_assert(kRecordAt.linear().value % 8 == 0);

DirectoryRecord& Record() { return *reinterpret_cast<DirectoryRecord*>(pc::Pointer(kRecordAt)); }

bool PinnedByAnother(const DirectoryRecord& r) {
  if (r.pinned_pid == 0 || r.pinned_pid == getpid()) return false;
  return pc::ProcessStartTime(r.pinned_pid) == r.pinned_start_time;
}

// Writes the working directory; the caller holds the image's lock.
void Write(DirectoryRecord& r, bool pin) {
  char cwd[4096];
  const bool have = getcwd(cwd, sizeof cwd) != nullptr && std::strlen(cwd) <= kPathBytes;
  __atomic_add_fetch(&r.sequence, 1, __ATOMIC_SEQ_CST);  // odd: being written
  r.length = have ? static_cast<std::uint16_t>(std::strlen(cwd)) : 0;
  if (have) std::memcpy(r.path, cwd, r.length);
  r.pinned_pid = pin ? getpid() : 0;
  r.pinned_start_time = pin ? pc::ProcessStartTime(getpid()) : 0;
  __atomic_add_fetch(&r.sequence, 1, __ATOMIC_SEQ_CST);
}

}  // namespace

void RecordCurrentDirectory() {
  pc::Lock lock;
  DirectoryRecord& r = Record();
  if (!PinnedByAnother(r)) Write(r, false);
}

bool ReadCurrentDirectory(std::string* dir) {
  const DirectoryRecord& r = Record();
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::uint32_t before = __atomic_load_n(&r.sequence, __ATOMIC_SEQ_CST);
    if (before % 2 != 0) continue;
    const std::uint16_t length = r.length;
    if (length == 0 || length > kPathBytes) return false;  // none, or damaged
    std::string copy(r.path, length);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (__atomic_load_n(&r.sequence, __ATOMIC_SEQ_CST) == before) {
      *dir = std::move(copy);
      return true;
    }
  }
  return false;
}

DirectoryPin::DirectoryPin() {
  pc::Lock lock;
  Write(Record(), true);
}

DirectoryPin::~DirectoryPin() {
  pc::Lock lock;
  DirectoryRecord& r = Record();
  if (r.pinned_pid == getpid()) {
    __atomic_add_fetch(&r.sequence, 1, __ATOMIC_SEQ_CST);
    r.pinned_pid = 0;
    r.pinned_start_time = 0;
    __atomic_add_fetch(&r.sequence, 1, __ATOMIC_SEQ_CST);
  }
}

}  // namespace vorna::dos
