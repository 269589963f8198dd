// Reliability: concurrent installs, a long run of mailbox requests checked
// against a model of the table, and kill -9 at random moments.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "handoff/handoff_files.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "resident/mail_client.h"
#include "resident/popstore.h"
#include "tests/resident/resident_fixture.h"

namespace vorna::resident {
namespace {

// The resident's tick, raised so that a request is served within about a
// millisecond: the load test then checks many requests in moderate time.
const std::vector<std::string> kFastTick = {"VORNA_TICK_HZ=5000"};

class ReliabilityTest : public ResidentProgramTest {};

TEST_F(ReliabilityTest, TenSimultaneousStartsLeaveExactlyOneCopy) {
  std::vector<std::future<testing::ProgramResult>> runs;
  for (int i = 0; i < 10; ++i) {
    runs.push_back(std::async(std::launch::async, [this] { return Run("popstore"); }));
  }
  // The ten runs share one screen and one cursor, so their transcripts may
  // overwrite each other; what must hold is the machine's state.
  int installed = 0;
  for (auto& run : runs) {
    const auto r = run.get();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    if (r.out.find("TSR installed") != std::string::npos) ++installed;
  }
  EXPECT_LE(installed, 1);
  EXPECT_EQ(LiveResidents().size(), 1u);
  int claimed = 0;
  for (int v = 0x60; v <= 0x67; ++v) claimed += pc::GetVector(v) == pc::FarPtr{0, 0} ? 0 : 1;
  EXPECT_EQ(claimed, 1);
  std::string why;
  EXPECT_TRUE(ChainIsSound(&why)) << why;
}

// Every store is followed by a look-up of its key once the flag is back at
// "i"; a model of the table says what each look-up must give, including the
// 102-entry limit and updates of present keys.
TEST_F(ReliabilityTest, TenThousandStoresEachLookedUp) {
  // Each look-up rewrites CANVAS.DAT twice; on a disk file system every
  // truncating rewrite starts a flush, so the resident works in memory-backed
  // /dev/shm when there is one.
  std::string work = dir();
  char shm[] = "/dev/shm/vorna-test-XXXXXX";
  const bool in_memory = mkdtemp(shm) != nullptr;
  if (in_memory) work = shm;
  ASSERT_EQ(testing::RunBuiltProgram("popstore", {}, "", work, kFastTick).status, 0);
  std::map<std::string, std::string> model;
  std::vector<std::string> order;
  std::mt19937 random(12345);
  for (int i = 0; i < 10000; ++i) {
    // 150 keys: the table fills, later keys are dropped, present ones update.
    const std::string key = "key" + std::to_string(random() % 150);
    const std::string value = "v" + std::to_string(i);
    std::string error;
    const bool fits = model.count(key) != 0 || model.size() < 102;
    ASSERT_EQ(MailStore(key, value, 2000, &error), fits ? kMailOk : kMailTableFull)
        << error << " at " << i;
    if (fits) {
      if (model.count(key) == 0) order.push_back(key);
      model[key] = value;
    }
    std::string got;
    const int status = MailLookup(key, &got, 2000, &error);
    if (model.count(key) != 0) {
      ASSERT_EQ(status, kMailOk) << error << " at " << i;
      ASSERT_EQ(got, model[key]) << "at " << i;
    } else {
      ASSERT_EQ(status, kMailNotFound) << "at " << i;
    }
  }
  const auto& table = DataAt(ResidentData());
  ASSERT_EQ(table.last_index, 101);
  for (int i = 0; i <= 101; ++i) {
    EXPECT_EQ(table.table[i].key.str(), order[static_cast<std::size_t>(i)]);
    EXPECT_EQ(table.table[i].value.str(), model[order[static_cast<std::size_t>(i)]]);
  }
  KillResidents();
  if (in_memory) std::filesystem::remove_all(work);
}

TEST_F(ReliabilityTest, KillNineAtRandomMomentsLeavesAUsableMachine) {
  std::mt19937 random(777);
  const pc::FarPtr keyboard = pc::GetVector(pc::kVectorKeyboard);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto r = Run("popstore", {}, kFastTick);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(LiveResidents().size(), 1u);
    const int pid = LiveResidents()[0].pid;
    // Requests in flight while the kill lands.
    std::atomic<bool> stop{false};
    std::thread client([&] {
      std::string error, value;
      for (int i = 0; !stop; ++i) {
        MailStore("k" + std::to_string(i % 7), "v", 200, &error);
        MailLookup("k3", &value, 200, &error);
        pc::KeyboardInterrupt(pc::kScanA, 'a');
      }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    KillAndWait(pid);
    stop = true;
    client.join();

    WriteFile("CANVAS.DAT", "k\r\nv\r\n");
    // The client may already have met the dead copy and taken it back; if
    // not, the next program to meet it reports it.
    bool still_recorded = false;
    for (const pc::ResidentEntry& e : pc::image().host.residents) still_recorded |= e.pid == pid;
    if (round % 2 == 0) {
      r = Run("putmail");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "putmail: no resident popstore owns the mailbox addresses in MEMORY.DAT\n");
    } else if (still_recorded) {
      r = Run("popstore", {"GO"});
      EXPECT_EQ(r.status, kStatusNoResident);
      EXPECT_EQ(r.err,
                "popstore: the resident copy had died; its vectors and memory were taken back\n");
    }
    r = Run("popstore", {}, kFastTick);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("TSR installed", 0), 0u) << r.out;
    std::string why;
    EXPECT_TRUE(ChainIsSound(&why)) << why;
    std::string error;
    EXPECT_EQ(MailStore("after", "kill", 2000, &error), kMailOk) << error;
    EXPECT_EQ(pc::LoadByteAtomic(pc::kBusyByte), 0);
    ASSERT_EQ(Run("popstore", {"STOP"}).status, 0);
    EXPECT_TRUE(WaitUntil([] { return pc::GetVector(0x60) == pc::FarPtr{0, 0}; }));
    EXPECT_EQ(pc::GetVector(pc::kVectorKeyboard), keyboard);
  }
}

TEST_F(ReliabilityTest, MalformedHandoffFilesStoreNothingAnywhere) {
  ASSERT_EQ(Run("popstore").status, 0);
  const std::uint16_t data = ResidentData();
  const std::string memory_ok = std::to_string(data) + "\r\n29400\r\n" + std::to_string(data) +
                                "\r\n29402\r\n" + std::to_string(data) + "\r\n29658\r\n";
  struct Row {
    const char* name;
    std::string memory;
    std::string canvas;
    int status;
  };
  const Row rows[] = {
      {"binary MEMORY.DAT", std::string("\x00\x9f\xff\x01", 4), "k\r\nv\r\n", 106},
      {"number beyond 65535 leads elsewhere",
       std::to_string(data + 65536) + "9\r\n29400\r\n" + std::to_string(data) + "\r\n29402\r\n" +
           std::to_string(data) + "\r\n29658\r\n",
       "k\r\nv\r\n", 1},
      {"missing lines", std::to_string(data) + "\r\n29400\r\n", "k\r\nv\r\n", 1},
      {"huge line", std::string(100000, '7'), "k\r\nv\r\n", 106},
      {"binary CANVAS.DAT with a good MEMORY.DAT", memory_ok,
       std::string("\x00\x01\x02\xfe\xff\r\n\x80", 8), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile("MEMORY.DAT", row.memory);
    WriteFile("CANVAS.DAT", row.canvas);
    const std::string before(reinterpret_cast<char*>(pc::Pointer(pc::FarPtr{0, 0})),
                             pc::kMemoryBytes);
    const auto r = Run("putmail");
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    if (row.status == 0) continue;
    // Nothing stored anywhere: the whole first MiB is as it was, save the
    // resident's own bookkeeping that a tick may change meanwhile.
    const std::string after(reinterpret_cast<char*>(pc::Pointer(pc::FarPtr{0, 0})),
                            pc::kMemoryBytes);
    const std::uint32_t flag = pc::FarPtr{data, handoff::kMailboxFlagOffset}.linear().value;
    EXPECT_EQ(after.substr(flag, 514), before.substr(flag, 514));
  }
}

}  // namespace
}  // namespace vorna::resident
