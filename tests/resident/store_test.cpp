// The table and the mailbox service, driven through the mailbox flag as a
// client drives it, over a data segment laid out in a fresh machine.
#include "resident/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "handoff/handoff_files.h"
#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna::resident {
namespace {

constexpr std::uint16_t kData = 0x3000;

class StoreTest : public testing::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    std::memset(pc::Pointer(pc::FarPtr{kData, 0}), 0, sizeof(ResidentData));
    data().last_index = -1;
    pc::StoreByteAtomic(Flag(), handoff::kFlagIdle);
  }
  ResidentData& data() { return DataAt(kData); }
  pc::FarPtr Flag() { return handoff::MailboxAt(kData).flag; }
  // One request as a client makes it, then one tick.
  void Request(std::uint8_t flag, std::string_view key, std::string_view value = {}) {
    handoff::StoreCountedText(handoff::MailboxAt(kData).key, key);
    handoff::StoreCountedText(handoff::MailboxAt(kData).value, value);
    pc::StoreByteAtomic(Flag(), flag);
    MailboxTick(kData);
  }
  void Store(std::string_view key, std::string_view value) {
    Request(handoff::kFlagStore, key, value);
    ASSERT_EQ(pc::LoadByteAtomic(Flag()), handoff::kFlagIdle);
  }
  std::string LookUp(std::string_view key) {
    WriteFile("CANVAS.DAT", "untouched\r\n");
    Request(handoff::kFlagLookup, key);
    EXPECT_EQ(pc::LoadByteAtomic(Flag()), handoff::kFlagIdle);
    return ReadFile("CANVAS.DAT");
  }
};

TEST_F(StoreTest, StoreAddsThenUpdatesInPlace) {
  Store("colour", "red");
  EXPECT_EQ(data().last_index, 0);
  Store("colour", "blue");
  EXPECT_EQ(data().last_index, 0);
  EXPECT_EQ(LookUp("colour"), "blue\r\n");
}

TEST_F(StoreTest, FullTableDropsNewKeysButStillUpdates) {
  for (int i = 0; i < kTableEntries; ++i) Store("k" + std::to_string(i), "v");
  EXPECT_EQ(data().last_index, 101);
  Store("one too many", "x");
  EXPECT_EQ(data().last_index, 101);
  EXPECT_EQ(LookUp("one too many"), "untouched\r\n");
  Store("k57", "updated");
  EXPECT_EQ(LookUp("k57"), "updated\r\n");
  EXPECT_EQ(LookUp("k101"), "v\r\n");
}

TEST_F(StoreTest, LookUpCases) {
  EXPECT_EQ(LookUp("anything"), "untouched\r\n");  // empty table writes nothing
  Store("Key", "upper");
  Store("key", "lower");
  Store("empty", "");
  Store(" pad ", "blanks count");
  EXPECT_EQ(data().last_index, 3);
  EXPECT_EQ(LookUp("Key"), "upper\r\n");
  EXPECT_EQ(LookUp("key"), "lower\r\n");
  EXPECT_EQ(LookUp("KEY"), "untouched\r\n");
  EXPECT_EQ(LookUp("empty"), "\r\n");
  EXPECT_EQ(LookUp("pad"), "untouched\r\n");
  EXPECT_EQ(LookUp(" pad "), "blanks count\r\n");
}

TEST_F(StoreTest, LongValueKeepsAll255Characters) {
  const std::string value(255, 'v');
  Store("long", value);
  EXPECT_EQ(LookUp("long"), value + "\r\n");
}

// A key longer than 22 characters is stored cut, and requests are compared
// cut too, so the same long key keeps finding its entry.
TEST_F(StoreTest, LongKeyIsComparedCutToTwentyTwo) {
  const std::string long_key = "abcdefghijklmnopqrstuvwxyz";
  Store(long_key, "first");
  Store(long_key, "second");
  EXPECT_EQ(data().last_index, 0);
  EXPECT_EQ(data().table[0].key.str(), long_key.substr(0, 22));
  EXPECT_EQ(LookUp(long_key), "second\r\n");
  EXPECT_EQ(LookUp(long_key.substr(0, 22)), "second\r\n");
  Store(long_key.substr(0, 22) + "other tail", "third");
  EXPECT_EQ(data().last_index, 0);
  EXPECT_EQ(LookUp(long_key), "third\r\n");
}

TEST_F(StoreTest, OtherFlagValuesAreNeitherServedNorReset) {
  for (const char flag : {'S', 'L', 'x', '\0'}) {
    SCOPED_TRACE(std::string(1, flag));
    Request(static_cast<std::uint8_t>(flag), "k", "v");
    EXPECT_EQ(pc::LoadByteAtomic(Flag()), static_cast<std::uint8_t>(flag));
    EXPECT_EQ(data().last_index, -1);
  }
}

TEST_F(StoreTest, LookUpWaitsWhileAProgramIsInsideDos) {
  Store("k", "v");
  WriteFile("CANVAS.DAT", "old\r\n");
  pc::RaiseBusy();  // this process is inside DOS
  Request(handoff::kFlagLookup, "k");
  EXPECT_EQ(pc::LoadByteAtomic(Flag()), handoff::kFlagLookup);
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "old\r\n");
  // Stores need no file work and are served even then.
  pc::StoreByteAtomic(Flag(), handoff::kFlagStore);
  MailboxTick(kData);
  EXPECT_EQ(pc::LoadByteAtomic(Flag()), handoff::kFlagIdle);
  pc::StoreByteAtomic(Flag(), handoff::kFlagLookup);
  pc::LowerBusy();
  MailboxTick(kData);
  EXPECT_EQ(pc::LoadByteAtomic(Flag()), handoff::kFlagIdle);
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "\r\n");  // the pending store above had an empty value
}

// A program waiting for console input is inside DOS for as long as nobody
// types; its idle interrupt is the moment a waiting look-up is served.
TEST_F(StoreTest, IdleMomentServesALookUpThatWaits) {
  Store("k", "v");
  pc::RaiseBusy();  // this process is inside DOS
  Request(handoff::kFlagLookup, "k");
  ASSERT_EQ(pc::LoadByteAtomic(Flag()), handoff::kFlagLookup);
  ServeMailboxAtIdle(kData);
  EXPECT_EQ(pc::LoadByteAtomic(Flag()), handoff::kFlagIdle);
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "v\r\n");
  pc::LowerBusy();
}

TEST_F(StoreTest, FailedLookUpWriteLeavesTableAndFlagIdle) {
  Store("k", "v");
  ASSERT_EQ(mkdir((dir() + "/CANVAS.DAT").c_str(), 0700), 0);
  Request(handoff::kFlagLookup, "k");
  EXPECT_EQ(pc::LoadByteAtomic(Flag()), handoff::kFlagIdle);
  EXPECT_EQ(data().last_index, 0);
  EXPECT_EQ(data().table[0].value.str(), "v");
  EXPECT_EQ(pc::LoadByteAtomic(pc::kBusyByte), 0);
}

// The answer's directory comes from the image; one that other users can
// write is not written in (they could have planted CANVAS.DAT as a link).
TEST_F(StoreTest, LookUpRefusesADirectoryOthersCanWrite) {
  Store("k", "v");
  const struct {
    mode_t mode;
    std::uint8_t result;
  } rows[] = {{0777, handoff::kLookupDirectoryOpen},
              {01777, handoff::kLookupDirectoryOpen},
              {0770, handoff::kLookupDirectoryOpen},
              {0755, handoff::kLookupWritten}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    ASSERT_EQ(chmod(dir().c_str(), row.mode), 0);
    unlink((dir() + "/CANVAS.DAT").c_str());
    Request(handoff::kFlagLookup, "k");
    EXPECT_EQ(pc::LoadByteAtomic(Flag()), handoff::kFlagIdle);
    EXPECT_EQ(data().lookup_result, row.result);
    EXPECT_EQ(access((dir() + "/CANVAS.DAT").c_str(), F_OK) == 0,
              row.result == handoff::kLookupWritten);
  }
  chmod(dir().c_str(), 0700);
}

}  // namespace
}  // namespace vorna::resident
