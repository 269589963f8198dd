// popstore's program block in the machine's memory: the PSP, the code
// segment whose offsets are the entry points the vectors lead to, and the
// data segment laid out exactly as the resident keeps it, so that MEMORY.DAT
// publishes the true mailbox addresses and a second copy finds Signature at
// offset 2 of a resident copy's data segment. It lives with the hand-off
// code because the mailbox clients (putmail, vorna mail) read and check the
// same layout that the resident keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "handoff/handoff_files.h"
#include "platform/common/text.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

namespace vorna::resident {

// ---- Program block: PSP, code, data, stack (paragraphs from the PSP) -----------
inline constexpr std::uint16_t kPspParagraphs = 0x10;
inline constexpr std::uint16_t kCodeParagraphs = 0x10;
inline constexpr std::uint16_t kCodeFromPsp = kPspParagraphs;
inline constexpr std::uint16_t kDataFromPsp = kCodeFromPsp + kCodeParagraphs;
// Data segment minus handler segment, the distance FindOrClaimVector adds.
inline constexpr std::uint16_t kDataFromCode = kDataFromPsp - kCodeFromPsp;
inline constexpr int kStackBytes = 6000;

// Entry points in the code segment (each holds an IRET byte, so the segment
// looks like code to whoever inspects it).
inline constexpr std::uint16_t kCommandHandlerOffset = 0x0010;
inline constexpr std::uint16_t kTimerHookOffset = 0x0020;
inline constexpr std::uint16_t kKeyboardHookOffset = 0x0030;
inline constexpr std::uint16_t kIdleHookOffset = 0x0040;
inline constexpr std::uint16_t kMailboxTickOffset = 0x0050;
inline constexpr std::uint16_t kPopupProcedureOffset = 0x0060;
inline constexpr std::uint16_t kIgnoreCriticalErrorOffset = 0x0070;

inline constexpr std::uint8_t kHotkeyScanCode = pc::kScanKeypadPlus;
inline constexpr std::uint8_t kHotkeyShiftMask = pc::kShiftAlt;

inline constexpr int kTableEntries = 102;

struct StoreEntry {
  Text22 key;
  Text255 value;
};
static_assert(sizeof(StoreEntry) == 279);

// The data segment, laid over the image at S:0000. Only bytes and words at
// even offsets, so there is no padding to guess.
struct ResidentData {
  std::uint16_t command_vector = 0;  // the claimed user vector, 60h-67h
  std::uint8_t signature[10] = {};   // counted text "MIRTAK001"
  // Hotkey and pop-up state.
  std::uint8_t hold_flag = 0;
  std::uint8_t popup_request = 0;
  std::uint8_t popup_active = 0;
  std::uint8_t hotkey_scan_code = 0;
  std::uint8_t hotkey_shift_mask = 0;
  std::uint8_t saved_break_state = 0;
  std::uint8_t saved_port61 = 0;
  std::uint8_t process_place_count = 0;
  std::int16_t nesting_depth = -1;
  std::uint16_t process_places[2] = {};
  std::uint16_t interrupted_process = 0;
  std::uint16_t own_process = 0;
  std::uint16_t first_mcb = 0;
  std::uint16_t text_attr = 0;  // the console attribute the pop-up writes in
  pc::FarPtr popup_procedure;
  pc::FarPtr own_stack;
  pc::FarPtr interrupted_stack;
  pc::FarPtr busy_flag;
  pc::FarPtr own_dta;
  pc::FarPtr interrupted_dta;
  pc::FarPtr previous_tick;      // 1Ch when RegisterHotkey ran: MailboxTick
  pc::FarPtr previous_keyboard;  // 09h
  pc::FarPtr previous_idle;      // 28h
  pc::FarPtr saved_critical_error;
  pc::FarPtr tick_at_install;  // 1Ch before MailboxTick was installed
  // The mailbox service's own record, read by clients (see
  // handoff/mailbox_protocol.h): raised while a tick looks at the flag, the
  // outcome of the last look-up, and a count of the requests served.
  std::uint8_t mailbox_serving = 0;
  std::uint8_t lookup_result = 0;
  std::uint16_t served_count = 0;
  std::uint8_t spare[686 - 82] = {};
  StoreEntry table[kTableEntries];
  std::uint8_t text_file_record[256] = {};  // the file record MEMORY.DAT was written through
  std::uint8_t mailbox_flag = 0;
  std::uint8_t mailbox_spare = 0;
  std::uint8_t mailbox_key[handoff::kMailboxTextBytes] = {};
  std::uint8_t mailbox_value[handoff::kMailboxTextBytes] = {};
  std::int16_t last_index = -1;
};

static_assert(offsetof(ResidentData, signature) == handoff::kSignatureOffset);
static_assert(offsetof(ResidentData, tick_at_install) + sizeof(pc::FarPtr) == 78);
static_assert(offsetof(ResidentData, mailbox_serving) == handoff::kMailboxServingOffset);
static_assert(offsetof(ResidentData, lookup_result) == handoff::kLookupResultOffset);
static_assert(offsetof(ResidentData, served_count) == handoff::kServedCountOffset);
static_assert(offsetof(ResidentData, table) == 686);
static_assert(offsetof(ResidentData, mailbox_flag) == handoff::kMailboxFlagOffset);
static_assert(offsetof(ResidentData, mailbox_key) == handoff::kMailboxKeyOffset);
static_assert(offsetof(ResidentData, mailbox_value) == handoff::kMailboxValueOffset);
static_assert(offsetof(ResidentData, last_index) == handoff::kMailboxValueOffset + 256);
static_assert(sizeof(ResidentData) == handoff::kResidentDataBytes);

inline constexpr std::uint16_t kDataParagraphs =
    static_cast<std::uint16_t>((sizeof(ResidentData) + 15) / 16);
inline constexpr std::uint16_t kStackParagraphs = (kStackBytes + 15) / 16;
inline constexpr std::uint16_t kProgramParagraphs =
    kDataFromPsp + kDataParagraphs + kStackParagraphs;

// An entry's key as the table holds it; a length byte beyond 22 (a damaged
// image) is read as 22, so no comparison reaches into the value.
inline std::string_view KeyOf(const StoreEntry& e) {
  return {e.key.chars, e.key.length > Text22::kCapacity ? std::size_t{22} : e.key.length};
}

// The number of entries in use as LastIndex says, or -1 when LastIndex
// holds no index of the table (a damaged image): never used to index then.
inline int CheckedLastIndex(std::int16_t last_index) {
  return last_index >= -1 && last_index < kTableEntries ? last_index : -1;
}

// The data segment of a copy whose data lies at paragraph `segment`.
inline ResidentData& DataAt(std::uint16_t segment) {
  return *reinterpret_cast<ResidentData*>(pc::Pointer(pc::FarPtr{segment, 0}));
}

}  // namespace vorna::resident
