// The mailbox under load, as a user's scripts would drive it: two
// `vorna mail` clients (stores and look-ups, each in its own directory), a
// putmail loop and a basrun loop in the resident's own directory, all at
// once. What must hold: every request reported done is in the table with its
// value, every look-up of a present key finds it (and its answer lands in
// the asker's directory), and no line typed into basrun is lost.
//
// A few seconds in CI; VORNA_LOAD_SECONDS=20 for the long form by hand.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "handoff/mailbox_protocol.h"
#include "handoff/resident_data.h"
#include "resident/mail_client.h"
#include "resident/store.h"
#include "tests/resident/resident_fixture.h"

namespace vorna::resident {
namespace {

using Clock = std::chrono::steady_clock;

int LoadSeconds() {
  const char* text = std::getenv("VORNA_LOAD_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 3;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What one client saw: the value of each key as last reported done, and
// every fault it found on the way.
struct Log {
  std::map<std::string, std::string> done;
  std::vector<std::string> faults;
  int stores = 0;
  int lookups = 0;
};

class MailboxLoadTest : public ResidentProgramTest {
 protected:
  std::string Sub(const std::string& name) {
    const std::string path = dir() + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  }
};

TEST_F(MailboxLoadTest, FourClientsNothingLostNothingMisreported) {
  ASSERT_EQ(Run("popstore", {}, {"VORNA_TICK_HZ=100"}).status, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(LoadSeconds());
  const auto running = [&] { return Clock::now() < deadline; };

  auto mail_client = [&](const std::string& name, Log* log) {
    const std::string home = Sub(name);
    for (int i = 0; running(); ++i) {
      const std::string key = name + "-" + std::to_string(i % 10);
      const std::string value = "v" + std::to_string(i);
      const auto r = testing::RunBuiltProgram("vorna", {"mail", "store", key, value}, "", home);
      ++log->stores;
      if (r.status == 0) log->done[key] = value;
      if (r.status != 0 && r.status != kMailTimeout) log->faults.push_back("store: " + r.err);
      if (i % 3 != 2 || log->done.empty()) continue;
      const auto& [present, expected] = *log->done.begin();
      const auto l = testing::RunBuiltProgram("vorna", {"mail", "lookup", present}, "", home);
      ++log->lookups;
      if (l.status == kMailTimeout) continue;  // withdrawn: nothing written
      if (l.status != 0 || l.out != expected + "\n") {
        log->faults.push_back("look-up of " + present + ": status " + std::to_string(l.status) +
                              " " + l.out + l.err);
      } else if (Slurp(home + "/CANVAS.DAT") != expected + "\r\n") {
        log->faults.push_back("answer to " + present + " not in " + home);
      }
    }
  };
  auto putmail_client = [&](Log* log) {
    const std::string home = Sub("P");
    std::filesystem::copy_file(dir() + "/MEMORY.DAT", home + "/MEMORY.DAT");
    for (int i = 0; running(); ++i) {
      const std::string key = "p-" + std::to_string(i % 10);
      const std::string value = "pv" + std::to_string(i);
      Put(home + "/CANVAS.DAT", key + "\r\n" + value + "\r\n");
      const auto r = testing::RunBuiltProgram("putmail", {}, "", home);
      ++log->stores;
      if (r.status == 0) log->done[key] = value;
      if (r.status != 0 && r.status != handoff::kStatusNotServed) {
        log->faults.push_back("putmail: " + r.err);
      }
    }
  };
  auto basrun_client = [&](Log* log) {
    for (int i = 0; running(); ++i) {
      Put(dir() + "/CANVAS.DAT", "1\r\n1\r\n");
      const std::string line = "TYPED " + std::to_string(i);
      const auto r = testing::RunBuiltProgram("basrun", {}, line + "\r", dir());
      ++log->stores;
      if (r.status != 0) log->faults.push_back("basrun: " + r.err);
      if (Slurp(dir() + "/CANVAS.DAT") != line + "\r\n") log->faults.push_back("lost: " + line);
    }
  };

  Log mail1, mail2, putmail, basrun;
  std::thread threads[] = {
      std::thread(mail_client, "A", &mail1), std::thread(mail_client, "B", &mail2),
      std::thread(putmail_client, &putmail), std::thread(basrun_client, &basrun)};
  for (std::thread& t : threads) t.join();

  const resident::ResidentData& table = DataAt(ResidentData());
  for (const Log* log : {&mail1, &mail2, &putmail, &basrun}) {
    for (const std::string& fault : log->faults) ADD_FAILURE() << fault;
    EXPECT_GT(log->stores, 0);
    for (const auto& [key, value] : log->done) {
      const int i = FindEntry(table, key);
      ASSERT_GE(i, 0) << key << " reported stored, not in the table";
      EXPECT_EQ(table.table[i].value.str(), value) << key;
    }
  }
  EXPECT_GT(mail1.lookups + mail2.lookups, 0);
  std::printf("stores %d %d %d, look-ups %d %d, basrun lines %d\n", mail1.stores, mail2.stores,
              putmail.stores, mail1.lookups, mail2.lookups, basrun.stores);
}

}  // namespace
}  // namespace vorna::resident
