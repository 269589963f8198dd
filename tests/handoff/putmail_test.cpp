// putmail in-process: the stores it makes (order, widths, canaries), the
// safe form that refuses addresses other than a live resident's mailbox,
// and the wait for the resident to take the request. The "resident" here is
// this test process recorded in the host area with a signature in a data
// segment, its ticks run by a thread (Ticker), so no background process is
// needed.
#include "handoff/putmail.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "handoff/handoff_files.h"
#include "handoff/resident_data.h"
#include "platform/dos/textfile.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "resident/store.h"
#include "tests/support/machine_fixture.h"

namespace vorna::handoff {
namespace {

constexpr std::uint16_t kData = 0x3000;

// The resident's timer tick, run until the ticker goes out of scope.
class Ticker {
 public:
  Ticker()
      : thread_([this] {
          while (!stop_) {
            resident::MailboxTick(kData);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~Ticker() {
    stop_ = true;
    thread_.join();
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int RunPutMail(int serve_wait_ms = kDefaultServeWaitMs) {
  return testing::StatusOf([&] { PutMail(serve_wait_ms); });
}

class PutMailTest : public testing::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    std::memset(pc::Pointer(pc::FarPtr{kData, 0}), 0xEE, kResidentDataBytes);
    StoreCountedText(pc::FarPtr{kData, kSignatureOffset}, kSignatureText);
    pc::StoreByteAtomic(MailboxAt(kData).flag, kFlagIdle);
    pc::PokeByte(pc::FarPtr{kData, kMailboxServingOffset}, 0);  // no tick at work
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
  {
    Ticker ticker;
    EXPECT_EQ(RunPutMail(), -1);
  }
  EXPECT_EQ(LoadCountedText(MailboxAt(kData).key), "12");
  EXPECT_EQ(LoadCountedText(MailboxAt(kData).value), "5");
  EXPECT_EQ(Byte(kMailboxFlagOffset), kFlagIdle);  // taken by the resident
  EXPECT_EQ(resident::DataAt(kData).table[0].key.str(), "12");
  // Length + 1 bytes each; the spare byte and the bytes behind keep theirs.
  EXPECT_EQ(Byte(kMailboxFlagOffset + 1), 0xEE);
  EXPECT_EQ(Byte(kMailboxKeyOffset + 3), 0xEE);
  EXPECT_EQ(Byte(kMailboxValueOffset + 2), 0xEE);
}

TEST_F(PutMailTest, LongKeyLineWritesOnlyTwentyTwoCharacters) {
  RecordThisProcessAsResident();
  WriteMailboxAddresses(MailboxAt(kData));
  WriteFile("CANVAS.DAT", std::string(40, 'k') + "\r\n\r\n");
  {
    Ticker ticker;
    EXPECT_EQ(RunPutMail(), -1);
  }
  EXPECT_EQ(Byte(kMailboxKeyOffset), 22);
  EXPECT_EQ(Byte(kMailboxKeyOffset + 22), 'k');
  EXPECT_EQ(Byte(kMailboxKeyOffset + 23), 0xEE);
  EXPECT_EQ(Byte(kMailboxValueOffset), 0);
}

TEST_F(PutMailTest, EmptyKeyIsStillSent) {
  RecordThisProcessAsResident();
  WriteMailboxAddresses(MailboxAt(kData));
  WriteFile("CANVAS.DAT", "\r\nvalue\r\n");
  {
    Ticker ticker;
    EXPECT_EQ(RunPutMail(), -1);
  }
  EXPECT_EQ(Byte(kMailboxKeyOffset), 0);
  EXPECT_EQ(Byte(kMailboxKeyOffset + 1), 0xEE);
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
    EXPECT_EQ(RunPutMail(), row.status);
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
      // Inside the live copy's data segment, but not its mailbox: LastIndex
      // and the saved vectors must never be reachable through MEMORY.DAT.
      {"flag at LastIndex", true, "12288\r\n29914\r\n12288\r\n29402\r\n12288\r\n29658\r\n"},
      {"value over LastIndex", true, "12288\r\n29400\r\n12288\r\n29402\r\n12288\r\n29913\r\n"},
      {"key over the saved vectors", true, "12288\r\n29400\r\n12288\r\n40\r\n12288\r\n29658\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pc::image().host.residents[0] = pc::ResidentEntry{};
    if (row.recorded) RecordThisProcessAsResident();
    WriteFile("MEMORY.DAT", row.memory);
    WriteFile("CANVAS.DAT", "key\r\nvalue\r\n");
    const std::string low(reinterpret_cast<char*>(pc::Pointer(pc::FarPtr{0, 0})), 0x500);
    const std::string before = Segment();
    EXPECT_EQ(RunPutMail(), kNoResidentStatus);
    EXPECT_TRUE(Segment() == before);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(pc::Pointer(pc::FarPtr{0, 0})), 0x500) == low);
  }
}

TEST_F(PutMailTest, RefusesWhenTheSignatureIsGone) {
  RecordThisProcessAsResident();
  pc::PokeByte(pc::FarPtr{kData, kSignatureOffset + 1}, 'X');
  WriteMailboxAddresses(MailboxAt(kData));
  WriteFile("CANVAS.DAT", "key\r\nvalue\r\n");
  EXPECT_EQ(RunPutMail(), kNoResidentStatus);
  EXPECT_EQ(Byte(kMailboxFlagOffset), kFlagIdle);
}

TEST_F(PutMailTest, SameLinearAddressesInAnotherSpellingAreTheMailbox) {
  RecordThisProcessAsResident();
  WriteFile("MEMORY.DAT", "12287\r\n29416\r\n12287\r\n29418\r\n12287\r\n29674\r\n");
  WriteFile("CANVAS.DAT", "k\r\nv\r\n");
  Ticker ticker;
  EXPECT_EQ(RunPutMail(), -1);
}

// No tick takes the request: putmail gives up, takes its request back and
// says so; nothing is stored then or later.
TEST_F(PutMailTest, RequestNotTakenIsWithdrawn) {
  RecordThisProcessAsResident();
  WriteMailboxAddresses(MailboxAt(kData));
  WriteFile("CANVAS.DAT", "late\r\nvalue\r\n");
  EXPECT_EQ(RunPutMail(50), kStatusNotServed);
  EXPECT_EQ(Byte(kMailboxFlagOffset), kFlagIdle);
  resident::MailboxTick(kData);  // the resident runs again
  EXPECT_EQ(resident::FindEntry(resident::DataAt(kData), "late"), -1);
}

}  // namespace
}  // namespace vorna::handoff
