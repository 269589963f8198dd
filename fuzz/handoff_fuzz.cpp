// Fuzz target for the hand-off files and the mailbox service: the input is
// split into a MEMORY.DAT and a CANVAS.DAT; putmail reads them and stores
// into a resident's mailbox only when the addresses lie inside its data
// segment; the store then serves the request. Findings: an I/O error number
// other than the readers' own, a store outside that data segment, any store
// after a refusal, a table entry longer than its field.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/scratch_machine.h"
#include "handoff/handoff_files.h"
#include "handoff/putmail.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "resident/resident_data.h"
#include "resident/store.h"

namespace {

using namespace vorna;

constexpr std::uint16_t kData = 0x2000;

void SetUpOnce() {
  static const bool done = [] {
    if (chdir(fuzzing::MakeScratchMachine("handoff").c_str()) != 0) __builtin_trap();
    console::InitHeadless();
    // This process plays the resident whose data segment is at kData.
    pc::ResidentEntry& e = pc::image().host.residents[0];
    e.pid = getpid();
    e.start_time = pc::ProcessStartTime(getpid());
    e.data_segment = kData;
    e.code_segment = kData - resident::kDataFromCode;
    return true;
  }();
  (void)done;
}

void Put(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetUpOnce();
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  const std::uint8_t* rest = size == 0 ? data : data + 1;
  const std::size_t rest_size = size == 0 ? 0 : size - 1;
  const std::size_t memory_size = split < rest_size ? split : rest_size;
  Put("MEMORY.DAT", rest, memory_size);
  Put("CANVAS.DAT", rest + memory_size, rest_size - memory_size);

  std::memset(pc::Pointer(pc::FarPtr{kData, 0}), 0, sizeof(resident::ResidentData));
  handoff::StoreCountedText(pc::FarPtr{kData, handoff::kSignatureOffset}, handoff::kSignatureText);
  resident::DataAt(kData).last_index = -1;
  pc::StoreByteAtomic(handoff::MailboxAt(kData).flag, handoff::kFlagIdle);
  static std::vector<std::uint8_t> before(pc::kMemoryBytes);
  std::memcpy(before.data(), pc::Pointer(pc::FarPtr{0, 0}), pc::kMemoryBytes);

  int status = -1;
  try {
    handoff::PutMail();
  } catch (const dos::Halt& halt) {
    status = halt.status;
  }
  if (status != -1 && status != 106 && status != handoff::kNoResidentStatus) __builtin_trap();

  // Only the resident's data segment may have changed (MEMORY.DAT may name
  // any addresses inside it), besides the screen and the BIOS cursor that a
  // run-time error report writes.
  const std::uint32_t begin = pc::FarPtr{kData, 0}.linear().value;
  const std::uint32_t end = begin + sizeof(resident::ResidentData);
  const std::uint32_t bios_begin = pc::FarPtr{pc::kBiosDataSegment, 0}.linear().value;
  const std::uint32_t text_begin = pc::FarPtr{pc::kTextSegment, 0}.linear().value;
  const auto console_owned = [&](std::uint32_t i) {
    return (i >= bios_begin && i < bios_begin + 0x100) ||
           (i >= text_begin && i < text_begin + pc::kTextBytes);
  };
  const std::uint8_t* after = pc::Pointer(pc::FarPtr{0, 0});
  for (std::uint32_t i = 0; i < pc::kMemoryBytes; ++i) {
    if ((i < begin || i >= end) && !console_owned(i) && after[i] != before[i]) __builtin_trap();
  }
  if (status != -1 && std::memcmp(after + begin, before.data() + begin, end - begin) != 0) {
    __builtin_trap();
  }

  // The resident serves whatever was stored.
  resident::MailboxTick(kData);
  const resident::ResidentData& d = resident::DataAt(kData);
  if (d.last_index < -1 || d.last_index > 101) __builtin_trap();
  for (int i = 0; i <= d.last_index; ++i) {
    if (d.table[i].key.size() > 22) __builtin_trap();
  }
  return 0;
}
