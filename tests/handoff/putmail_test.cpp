// putmail in-process: the stores it makes (order, widths, canaries) and the
// safe form that refuses addresses no live resident owns. The "resident"
// here is this test process recorded in the host area with a signature in
// a data segment, so no background process is needed.
#include "handoff/putmail.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "handoff/handoff_files.h"
#include "platform/dos/textfile.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna::handoff {
namespace {

constexpr std::uint16_t kData = 0x3000;

class PutMailTest : public testing::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    std::memset(pc::Pointer(pc::FarPtr{kData, 0}), 0xEE, kResidentDataBytes);
    StoreCountedText(pc::FarPtr{kData, kSignatureOffset}, kSignatureText);
    pc::StoreByteAtomic(MailboxAt(kData).flag, kFlagIdle);
  }
  void RecordThisProcessAsResident() {
    pc::ResidentEntry& e = pc::image().host.residents[0];
    e.pid = getpid();
    e.start_time = pc::ProcessStartTime(getpid());
    e.data_segment = kData;
    e.code_segment = kData - 0x10;
    e.psp_segment = kData - 0x20;
  }
  std::uint8_t Byte(std::uint16_t offset) { return pc::PeekByte(pc::FarPtr{kData, offset}); }
  // A snapshot of the whole data segment, to show that nothing was stored.
  std::string Segment() {
    return std::string(reinterpret_cast<char*>(pc::Pointer(pc::FarPtr{kData, 0})),
                       kResidentDataBytes);
  }
};

TEST_F(PutMailTest, StoresKeyValueThenFlag) {
  RecordThisProcessAsResident();
  WriteMailboxAddresses(MailboxAt(kData));
  WriteFile("CANVAS.DAT", "12\r\n5\r\n");
  EXPECT_EQ(testing::StatusOf(PutMail), -1);
  EXPECT_EQ(LoadCountedText(MailboxAt(kData).key), "12");
  EXPECT_EQ(LoadCountedText(MailboxAt(kData).value), "5");
  EXPECT_EQ(Byte(kMailboxFlagOffset), kFlagStore);
  // Length + 1 bytes each; the spare byte and the bytes behind keep theirs.
  EXPECT_EQ(Byte(kMailboxFlagOffset + 1), 0xEE);
  EXPECT_EQ(Byte(kMailboxKeyOffset + 3), 0xEE);
  EXPECT_EQ(Byte(kMailboxValueOffset + 2), 0xEE);
}

TEST_F(PutMailTest, LongKeyLineWritesOnlyTwentyTwoCharacters) {
  RecordThisProcessAsResident();
  WriteMailboxAddresses(MailboxAt(kData));
  WriteFile("CANVAS.DAT", std::string(40, 'k') + "\r\n\r\n");
  EXPECT_EQ(testing::StatusOf(PutMail), -1);
  EXPECT_EQ(Byte(kMailboxKeyOffset), 22);
  EXPECT_EQ(Byte(kMailboxKeyOffset + 22), 'k');
  EXPECT_EQ(Byte(kMailboxKeyOffset + 23), 0xEE);
  EXPECT_EQ(Byte(kMailboxValueOffset), 0);
  EXPECT_EQ(Byte(kMailboxFlagOffset), kFlagStore);
}

TEST_F(PutMailTest, EmptyKeyIsStillSent) {
  RecordThisProcessAsResident();
  WriteMailboxAddresses(MailboxAt(kData));
  WriteFile("CANVAS.DAT", "\r\nvalue\r\n");
  EXPECT_EQ(testing::StatusOf(PutMail), -1);
  EXPECT_EQ(Byte(kMailboxKeyOffset), 0);
  EXPECT_EQ(Byte(kMailboxKeyOffset + 1), 0xEE);
  EXPECT_EQ(Byte(kMailboxFlagOffset), kFlagStore);
}

TEST_F(PutMailTest, FileFaultsStopBeforeAnyStore) {
  RecordThisProcessAsResident();
  struct Row {
    const char* name;
    const char* memory;  // nullptr: no file
    const char* canvas;
    int status;
  };
  const Row rows[] = {
      {"no MEMORY.DAT", nullptr, "k\r\nv\r\n", dos::kFileNotFound},
      {"no CANVAS.DAT", "12288\r\n29400\r\n12288\r\n29402\r\n12288\r\n29658\r\n", nullptr,
       dos::kFileNotFound},
      {"non-integer line", "12288\r\n29400\r\nseg\r\n", "k\r\nv\r\n", dos::kInvalidNumericFormat},
      {"binary MEMORY.DAT", "\x7f\x80\x81\x82", "k\r\nv\r\n", dos::kInvalidNumericFormat},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    unlink("MEMORY.DAT");
    unlink("CANVAS.DAT");
    if (row.memory != nullptr) WriteFile("MEMORY.DAT", row.memory);
    if (row.canvas != nullptr) WriteFile("CANVAS.DAT", row.canvas);
    const std::string before = Segment();
    EXPECT_EQ(testing::StatusOf(PutMail), row.status);
    EXPECT_TRUE(Segment() == before);
  }
}

TEST_F(PutMailTest, RefusesAddressesNoLiveResidentOwns) {
  struct Row {
    const char* name;
    bool recorded;
    std::string memory;
  };
  const Row rows[] = {
      {"no resident recorded", false, "12288\r\n29400\r\n12288\r\n29402\r\n12288\r\n29658\r\n"},
      {"missing numbers read as 0", true, "12288\r\n29400\r\n"},
      {"another segment", true, "12289\r\n29400\r\n12288\r\n29402\r\n12288\r\n29658\r\n"},
      {"value beyond the data segment", true,
       "12288\r\n29400\r\n12288\r\n29402\r\n12288\r\n65000\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pc::image().host.residents[0] = pc::ResidentEntry{};
    if (row.recorded) RecordThisProcessAsResident();
    WriteFile("MEMORY.DAT", row.memory);
    WriteFile("CANVAS.DAT", "key\r\nvalue\r\n");
    const std::string low(reinterpret_cast<char*>(pc::Pointer(pc::FarPtr{0, 0})), 0x500);
    const std::string before = Segment();
    EXPECT_EQ(testing::StatusOf(PutMail), kNoResidentStatus);
    EXPECT_TRUE(Segment() == before);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(pc::Pointer(pc::FarPtr{0, 0})), 0x500) == low);
  }
}

TEST_F(PutMailTest, RefusesWhenTheSignatureIsGone) {
  RecordThisProcessAsResident();
  pc::PokeByte(pc::FarPtr{kData, kSignatureOffset + 1}, 'X');
  WriteMailboxAddresses(MailboxAt(kData));
  WriteFile("CANVAS.DAT", "key\r\nvalue\r\n");
  EXPECT_EQ(testing::StatusOf(PutMail), kNoResidentStatus);
  EXPECT_EQ(Byte(kMailboxFlagOffset), kFlagIdle);
}

}  // namespace
}  // namespace vorna::handoff
