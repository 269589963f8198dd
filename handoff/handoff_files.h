// The hand-off files CANVAS.DAT and MEMORY.DAT and the resident mailbox:
// their formats, shared by popstore, savepos, putmail and the mailbox client.
//
// Every reader and writer returns the run-time library's I/O error number of
// the first file step that failed (0 when all went well); the programs turn
// it into the run-time error report. Nothing here ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/common/text.h"
#include "platform/pc/machine.h"

namespace vorna::handoff {

inline constexpr std::string_view kCanvasFile = "CANVAS.DAT";
inline constexpr std::string_view kMemoryFile = "MEMORY.DAT";

// Offsets of the mailbox fields in popstore's data segment.
inline constexpr std::uint16_t kMailboxFlagOffset = 29400;
inline constexpr std::uint16_t kMailboxKeyOffset = 29402;
inline constexpr std::uint16_t kMailboxValueOffset = 29658;
inline constexpr int kMailboxTextBytes = 256;  // length byte and up to 255 characters

// The service's record in the same segment: a byte raised while a tick looks
// at the flag, the outcome of the last look-up, a word counting requests
// served.
inline constexpr std::uint16_t kMailboxServingOffset = 78;
inline constexpr std::uint16_t kLookupResultOffset = 79;
inline constexpr std::uint16_t kServedCountOffset = 80;

// Values of the look-up outcome.
inline constexpr std::uint8_t kLookupNotFound = 'n';
inline constexpr std::uint8_t kLookupWritten = 'w';
inline constexpr std::uint8_t kLookupWriteFailed = 'f';
// Found, but the directory to answer in can be written by other users.
inline constexpr std::uint8_t kLookupDirectoryOpen = 'o';

// Values of MailboxFlag.
inline constexpr std::uint8_t kFlagIdle = 'i';
inline constexpr std::uint8_t kFlagStore = 's';
inline constexpr std::uint8_t kFlagLookup = 'l';

// The three far addresses MEMORY.DAT publishes.
struct MailboxAddresses {
  pc::FarPtr flag;
  pc::FarPtr key;
  pc::FarPtr value;
};

// The addresses of the mailbox of a data segment at paragraph `segment`.
constexpr MailboxAddresses MailboxAt(std::uint16_t segment) {
  return MailboxAddresses{pc::FarPtr{segment, kMailboxFlagOffset},
                          pc::FarPtr{segment, kMailboxKeyOffset},
                          pc::FarPtr{segment, kMailboxValueOffset}};
}

// MEMORY.DAT: six lines, segment then offset of flag, key and value.
int WriteMailboxAddresses(const MailboxAddresses& addresses);
// Reads the six numbers; a missing one reads as 0, each keeps its low 16 bits.
int ReadMailboxAddresses(MailboxAddresses* addresses);

// CANVAS.DAT as savepos writes it: the column, then the row.
int WriteCursorPosition(int column, int row);
// CANVAS.DAT as putmail reads it: line 1 the key (22 characters at most),
// line 2 the value (255 at most); a missing line is an empty text.
int ReadMailRequest(Text22* key, Text255* value);
// CANVAS.DAT as a look-up answer: the one line `value`.
int WriteLookupAnswer(std::string_view value);

// A far store of a counted text: its length byte, then exactly that many
// characters; the bytes behind them keep what they held.
void StoreCountedText(pc::FarPtr at, std::string_view text);
std::string LoadCountedText(pc::FarPtr at);

// The signature every popstore copy keeps at offset 2 of its data segment.
inline constexpr std::uint16_t kSignatureOffset = 2;
inline constexpr std::string_view kSignatureText = "MIRTAK001";
bool SignatureAt(std::uint16_t data_segment);

// Bytes of popstore's data segment from its start to the end of LastIndex.
inline constexpr std::uint32_t kResidentDataBytes = 29916;

}  // namespace vorna::handoff
