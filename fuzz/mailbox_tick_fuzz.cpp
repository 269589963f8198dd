// Fuzz target for the resident's serving of its mailbox: one timer tick
// (MailboxTick) over a data segment whose bytes the input patches at will,
// as any program that maps the image could. Findings: a crash, a store
// outside the resident's data segment, a new table entry with a key longer
// than its field.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handoff/handoff_files.h"
#include "handoff/resident_data.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "resident/store.h"

namespace {

using namespace vorna;

constexpr std::uint16_t kData = 0x2000;

std::vector<std::uint8_t>& Baseline() {
  static std::vector<std::uint8_t> memory;
  return memory;
}

// A resident with three entries and an idle mailbox.
void ResetData() {
  resident::ResidentData& d = resident::DataAt(kData);
  std::memset(&d, 0, sizeof d);
  handoff::StoreCountedText(pc::FarPtr{kData, handoff::kSignatureOffset}, handoff::kSignatureText);
  const char* keys[] = {"ALPHA", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    d.table[i].key.Assign(keys[i]);
    d.table[i].value.Assign(std::string("value of ") + keys[i]);
  }
  d.last_index = 2;
  d.mailbox_flag = handoff::kFlagIdle;
}

void SetUpOnce() {
  static const bool done = [] {
    // In memory: the image is a shared file mapping, and on a disk every
    // input would be written back.
    char tmpl[] = "/dev/shm/vorna-fuzz-mailbox-XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) __builtin_trap();
    const std::string image = std::string(tmpl) + "/machine.img";
    setenv("VORNA_MACHINE", image.c_str(), 1);
    std::string error;
    if (!pc::Attach(image, &error)) __builtin_trap();
    pc::PowerOn();
    console::InitHeadless();
    ResetData();
    const std::uint8_t* memory = pc::Pointer(pc::FarPtr{0, 0});
    Baseline().assign(memory, memory + pc::kMemoryBytes);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetUpOnce();
  ResetData();
  resident::ResidentData& d = resident::DataAt(kData);
  auto* bytes = reinterpret_cast<std::uint8_t*>(&d);
  // The input: the mailbox flag, then patches (offset word, length, bytes)
  // anywhere in the data segment.
  if (size > 0) d.mailbox_flag = data[0];
  std::size_t at = 1;
  while (at + 3 <= size) {
    const std::size_t offset = (data[at] | (data[at + 1] << 8)) % sizeof d;
    std::size_t length = data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    if (length > sizeof d - offset) length = sizeof d - offset;
    std::memcpy(bytes + offset, data + at, length);
    at += length;
  }
  // LastIndex is left as the input wrote it, outside -1..101 too: the
  // resident checks what it reads from the shared image.
  const std::int16_t last_before = d.last_index;
  const std::uint8_t flag_before = d.mailbox_flag;

  resident::MailboxTick(kData);

  // Nothing outside the data segment changed.
  const std::uint32_t begin = pc::FarPtr{kData, 0}.linear().value;
  const std::uint32_t end = begin + sizeof(resident::ResidentData);
  const std::uint8_t* memory = pc::Pointer(pc::FarPtr{0, 0});
  if (std::memcmp(memory, Baseline().data(), begin) != 0 ||
      std::memcmp(memory + end, Baseline().data() + end, pc::kMemoryBytes - end) != 0) {
    __builtin_trap();
  }
  // A LastIndex the tick wrote is an index of the table (one it left alone
  // may still be the input's).
  if (d.last_index != last_before &&
      (d.last_index < -1 || d.last_index >= resident::kTableEntries)) {
    __builtin_trap();
  }
  if (flag_before == handoff::kFlagStore && d.last_index >= 0 && d.last_index > last_before &&
      d.table[d.last_index].key.size() > 22) {
    __builtin_trap();
  }
  return 0;
}
