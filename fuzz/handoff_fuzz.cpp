// Fuzz target for the hand-off files and the mailbox service: the input is
// split into a MEMORY.DAT and a CANVAS.DAT; putmail reads them and stores
// into a resident's mailbox only when the addresses are exactly its mailbox
// fields; no tick runs, so a request posted is withdrawn. Findings: an I/O
// error number other than the readers' own, a store outside the mailbox,
// any store after a refusal, a table entry longer than its field.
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
#include "handoff/resident_data.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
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
  // Outside the data segment and the console's own places nothing may ever
  // change, so the first input's memory serves as the baseline for all; only
  // the data segment is taken afresh.
  static std::vector<std::uint8_t> before;
  const std::uint32_t data_begin = pc::FarPtr{kData, 0}.linear().value;
  if (before.empty()) {
    before.assign(pc::Pointer(pc::FarPtr{0, 0}), pc::Pointer(pc::FarPtr{0, 0}) + pc::kMemoryBytes);
  } else {
    std::memcpy(before.data() + data_begin, pc::Pointer(pc::FarPtr{kData, 0}),
                sizeof(resident::ResidentData));
  }

  int status = -1;
  try {
    handoff::PutMail(0);  // no tick runs meanwhile: a request posted is withdrawn
  } catch (const dos::Halt& halt) {
    status = halt.status;
  }
  if (status != 106 && status != handoff::kNoResidentStatus &&
      status != handoff::kStatusNotServed) {
    __builtin_trap();
  }

  // Only the resident's data segment may have changed, besides the screen
  // and the BIOS cursor that a run-time error report writes.
  const std::uint32_t begin = pc::FarPtr{kData, 0}.linear().value;
  const std::uint32_t end = begin + sizeof(resident::ResidentData);
  const std::uint32_t bios_begin = pc::FarPtr{pc::kBiosDataSegment, 0}.linear().value;
  const std::uint32_t text_begin = pc::FarPtr{pc::kTextSegment, 0}.linear().value;
  const std::uint8_t* after = pc::Pointer(pc::FarPtr{0, 0});
  // Compared range by range with memcmp: a loop over the megabyte, with the
  // fuzzer's instrumentation on every byte, held the target to a few dozen
  // inputs a second.
  const std::uint32_t kept[][2] = {{0, bios_begin},
                                   {bios_begin + 0x100, begin},
                                   {end, text_begin},
                                   {text_begin + pc::kTextBytes, pc::kMemoryBytes}};
  for (const auto& range : kept) {
    if (std::memcmp(after + range[0], before.data() + range[0], range[1] - range[0]) != 0) {
      __builtin_trap();
    }
  }
  // Refused: nothing stored. Withdrawn: only the mailbox's key and value
  // (and the flag back at "i").
  const std::uint32_t key_at = begin + handoff::kMailboxKeyOffset;
  const std::uint32_t value_end = begin + handoff::kMailboxValueOffset + 256;
  const bool withdrawn = status == handoff::kStatusNotServed;
  for (std::uint32_t i = begin; i < end; ++i) {
    if (withdrawn && i >= key_at && i < value_end) continue;
    if (after[i] != before[i]) __builtin_trap();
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
