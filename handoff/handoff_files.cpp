// Reading and writing the hand-off files, with a test after every file step,
// and the far stores into the resident mailbox.
#include "handoff/handoff_files.h"

#include <string>

#include "platform/dos/textfile.h"
#include "platform/pc/interrupts.h"

namespace vorna::handoff {
namespace {

// Closes a file after a failed step without letting the close hide the
// first error.
int Abandon(dos::TextFile& f, int error) {
  if (f.mode != dos::FileMode::kClosed) dos::Close(f);
  return error;
}

int WriteNumberLine(dos::TextFile& f, long number) {
  if (const int e = dos::Write(f, std::to_string(number)); e != dos::kIoOk) return e;
  return dos::WriteLineEnd(f);
}

int FinishWriting(dos::TextFile& f) {
  if (const int e = dos::Flush(f); e != dos::kIoOk) return Abandon(f, e);
  return dos::Close(f);
}

}  // namespace

int WriteMailboxAddresses(const MailboxAddresses& a) {
  dos::TextFile f;
  dos::Assign(f, kMemoryFile);
  if (const int e = dos::Rewrite(f); e != dos::kIoOk) return e;
  const pc::FarPtr fields[3] = {a.flag, a.key, a.value};
  for (const pc::FarPtr p : fields) {
    if (const int e = WriteNumberLine(f, p.segment); e != dos::kIoOk) return Abandon(f, e);
    if (const int e = WriteNumberLine(f, p.offset); e != dos::kIoOk) return Abandon(f, e);
  }
  return FinishWriting(f);
}

int ReadMailboxAddresses(MailboxAddresses* a) {
  dos::TextFile f;
  dos::Assign(f, kMemoryFile);
  if (const int e = dos::Reset(f); e != dos::kIoOk) return e;
  std::uint16_t numbers[6] = {};
  for (std::uint16_t& n : numbers) {
    std::int32_t value = 0;
    if (const int e = dos::ReadInteger(f, &value); e != dos::kIoOk) return Abandon(f, e);
    n = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
  }
  if (const int e = dos::Close(f); e != dos::kIoOk) return e;
  *a = MailboxAddresses{pc::FarPtr{numbers[0], numbers[1]}, pc::FarPtr{numbers[2], numbers[3]},
                        pc::FarPtr{numbers[4], numbers[5]}};
  return dos::kIoOk;
}

int WriteCursorPosition(int column, int row) {
  dos::TextFile f;
  dos::Assign(f, kCanvasFile);
  if (const int e = dos::Rewrite(f); e != dos::kIoOk) return e;
  if (const int e = WriteNumberLine(f, column); e != dos::kIoOk) return Abandon(f, e);
  if (const int e = WriteNumberLine(f, row); e != dos::kIoOk) return Abandon(f, e);
  return FinishWriting(f);
}

int ReadMailRequest(Text22* key, Text255* value) {
  dos::TextFile f;
  dos::Assign(f, kCanvasFile);
  if (const int e = dos::Reset(f); e != dos::kIoOk) return e;
  Text255 line;
  if (const int e = dos::ReadLine(f, &line, Text22::kCapacity); e != dos::kIoOk) {
    return Abandon(f, e);
  }
  *key = Text22(line);
  if (const int e = dos::ReadLine(f, value, Text255::kCapacity); e != dos::kIoOk) {
    return Abandon(f, e);
  }
  return dos::Close(f);
}

int WriteLookupAnswer(std::string_view value) {
  dos::TextFile f;
  dos::Assign(f, kCanvasFile);
  if (const int e = dos::Rewrite(f); e != dos::kIoOk) return e;
  if (const int e = dos::Write(f, value); e != dos::kIoOk) return Abandon(f, e);
  if (const int e = dos::WriteLineEnd(f); e != dos::kIoOk) return Abandon(f, e);
  return FinishWriting(f);
}

void StoreCountedText(pc::FarPtr at, std::string_view text) {
  const std::size_t n = text.size() > 255 ? 255 : text.size();
  pc::PokeByte(at, static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    pc::PokeByte(pc::FarPtr{at.segment, static_cast<std::uint16_t>(at.offset + 1 + i)},
                 static_cast<std::uint8_t>(text[i]));
  }
}

std::string LoadCountedText(pc::FarPtr at) {
  const std::uint8_t n = pc::PeekByte(at);
  std::string text(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    text[i] = static_cast<char>(
        pc::PeekByte(pc::FarPtr{at.segment, static_cast<std::uint16_t>(at.offset + 1 + i)}));
  }
  return text;
}

bool SignatureAt(std::uint16_t data_segment) {
  return LoadCountedText(pc::FarPtr{data_segment, kSignatureOffset}) == kSignatureText;
}

}  // namespace vorna::handoff
