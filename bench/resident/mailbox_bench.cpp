// popstore measured: how long a store request waits from the flag store to
// its return to "i" (the resident's tick at its real 18.2 Hz unless
// VORNA_TICK_HZ says otherwise), the mailbox client's round trips alone and
// with three other clients contending for the mailbox, and the idle
// resident's CPU time and private memory.
//
// usage: mailbox_bench [POPSTORE] [REQUESTS]   (prints a small report)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "handoff/handoff_files.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "resident/mail_client.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("%-34s n=%zu  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", what, ms.size(),
              Percentile(ms, 50), Percentile(ms, 99), Percentile(ms, 100));
}

// CPU time of all the process's threads in nanoseconds (schedstat is exact
// where utime and stime count whole clock ticks).
double CpuNanosecondsOf(int pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream stat(task.path() / "schedstat");
    double on_cpu_ns = 0;
    stat >> on_cpu_ns;
    total += on_cpu_ns;
  }
  return total;
}

std::string MemoryOf(int pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line, out;
  while (std::getline(smaps, line)) {
    if (line.rfind("Rss:", 0) == 0 || line.rfind("Pss:", 0) == 0 ||
        line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0 ||
        line.rfind("Anonymous:", 0) == 0) {
      out += "  " + line + "\n";
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorna;
  const std::string popstore = argc > 1 ? argv[1] : "popstore";
  const int requests = argc > 2 ? std::atoi(argv[2]) : 1000;
  char dir_template[] = "/tmp/vorna-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  if (chdir(dir.c_str()) != 0) return 1;
  const std::string image = dir + "/machine.img";
  setenv("VORNA_MACHINE", image.c_str(), 1);
  std::string error;
  if (!pc::Attach(image, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  pc::PowerOn();
  const std::string command = popstore + " > /dev/null";
  if (std::system(command.c_str()) != 0) return 1;
  const pc::ResidentEntry resident = pc::image().host.residents[0];
  const auto mailbox = handoff::MailboxAt(resident.data_segment);
  const char* hz = std::getenv("VORNA_TICK_HZ");
  std::printf("resident pid %d, tick %s Hz\n", resident.pid, hz != nullptr ? hz : "18.2");

  // Flag store to flag back at "i", as putmail's request sees it. Requests
  // arrive at random moments of the tick (a loop that starts the next one at
  // once would lock onto the tick and always wait a whole period).
  std::mt19937 random(1);
  std::vector<double> served_ms;
  for (int i = 0; i < requests; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 55000));
    handoff::StoreCountedText(mailbox.key, "key" + std::to_string(i % 50));
    handoff::StoreCountedText(mailbox.value, "value " + std::to_string(i));
    const auto start = Clock::now();
    pc::StoreByteAtomic(mailbox.flag, handoff::kFlagStore);
    while (pc::LoadByteAtomic(mailbox.flag) != handoff::kFlagIdle) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    served_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Report("store request served", served_ms);

  std::vector<double> store_ms, lookup_ms;
  for (int i = 0; i < std::min(requests, 200); ++i) {
    auto start = Clock::now();
    resident::MailStore("client" + std::to_string(i % 20), "v", 5000, &error);
    store_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::string value;
    start = Clock::now();
    resident::MailLookup("client" + std::to_string(i % 20), &value, 5000, &error);
    lookup_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Report("vorna mail store (in-process)", store_ms);
  Report("vorna mail lookup (in-process)", lookup_ms);

  // The same client while others keep the mailbox busy: each request now
  // also waits its turn for the client lock. Clients take the lock in the
  // order they came, so with N clients in all a request waits about N ticks;
  // the other clients' served counts show that none is starved.
  for (const int others : {2, 3}) {
    std::atomic<bool> stop{false};
    std::vector<std::atomic<int>> served(static_cast<std::size_t>(others));
    std::vector<std::thread> threads;
    for (int t = 0; t < others; ++t) {
      threads.emplace_back([&stop, &served, t] {
        std::string e;
        for (int i = 0; !stop; ++i) {
          if (resident::MailStore("other" + std::to_string(t) + "-" + std::to_string(i % 10), "v",
                                  5000, &e) == resident::kMailOk) {
            ++served[static_cast<std::size_t>(t)];
          }
        }
      });
    }
    std::vector<double> busy_store_ms, busy_lookup_ms;
    for (int i = 0; i < std::min(requests, 100); ++i) {
      auto start = Clock::now();
      resident::MailStore("client" + std::to_string(i % 20), "v", 5000, &error);
      busy_store_ms.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::string value;
      start = Clock::now();
      resident::MailLookup("client" + std::to_string(i % 20), &value, 5000, &error);
      busy_lookup_ms.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    const std::string in_all = std::to_string(others + 1) + " clients busy";
    Report(("store, " + in_all).c_str(), busy_store_ms);
    Report(("lookup, " + in_all).c_str(), busy_lookup_ms);
    std::printf("  requests of the other clients meanwhile:");
    for (const auto& n : served) std::printf(" %d", n.load());
    std::printf("\n");
  }

  std::vector<double> key_ms;
  for (int i = 0; i < 1000; ++i) {
    const auto start = Clock::now();
    pc::KeyboardInterrupt(pc::kScanA, 'a');
    key_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Report("key through the resident's 09h", key_ms);

  const double cpu_before_ns = CpuNanosecondsOf(resident.pid);
  const int idle_s = 20;
  std::this_thread::sleep_for(std::chrono::seconds(idle_s));
  const double used_ns = CpuNanosecondsOf(resident.pid) - cpu_before_ns;
  std::printf("idle CPU over %d s: %.1f ms = %.3f %% of one core\n", idle_s, used_ns / 1e6,
              100.0 * used_ns / (idle_s * 1e9));
  std::printf("memory of the resident process:\n%s", MemoryOf(resident.pid).c_str());

  kill(resident.pid, SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pc::ReclaimDeadResidents();
  std::string cleanup = "rm -rf " + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
