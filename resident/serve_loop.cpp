// The resident process that an installing run of popstore leaves behind:
// its settings taken from the environment, its 18.2 Hz timer tick thread,
// and its serve loop on the socket until it is unloaded, reset or ended.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console/console.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "resident/hooks.h"
#include "resident/popstore.h"
#include "resident/resident_settings.h"

namespace vorna::resident {
namespace {

double TickRateHz() {
  if (const char* text = std::getenv(kTickRateVariable); text != nullptr && *text != '\0') {
    const double hz = std::strtod(text, nullptr);
    if (std::isfinite(hz) && hz >= 1.0 && hz <= 5000.0) return hz;
  }
  return 18.2065;
}

// SIGTERM (vorna reset) ends the serve loop so that the socket goes too.
volatile std::sig_atomic_t g_terminate = 0;
void OnTerminate(int) { g_terminate = 1; }

// How often the serve loop looks at its socket file and its host-area slot.
constexpr int kSocketCheckMs = 250;

ino_t SocketInode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
}

bool StillRecorded(std::uint16_t psp) {
  for (const pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid == getpid() && e.psp_segment == psp) return true;
  }
  return false;
}

}  // namespace

bool IsResidentProcess() {
  const char* settings = std::getenv(kResidentVariable);
  return settings != nullptr && *settings != '\0';
}

int RunResidentProcess() {
  const std::string settings = std::getenv(kResidentVariable);
  unsetenv(kResidentVariable);
  const auto first = settings.find(':');
  const auto second = settings.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return 1;
  const auto psp = static_cast<std::uint16_t>(std::strtoul(settings.c_str(), nullptr, 10));
  const int ready_fd = std::atoi(settings.c_str() + first + 1);
  const std::string socket_path = settings.substr(second + 1);
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTERM, OnTerminate);

  const char* machine = std::getenv("VORNA_MACHINE");
  std::string error;
  if (machine == nullptr || !pc::Attach(machine, &error)) return 1;
  console::InitHeadless();
  BecomeResident(psp);
  int listen_fd = pc::ListenForInterrupts(socket_path, &error);
  if (listen_fd < 0) return 1;

  std::atomic<bool> stop{false};
  std::thread ticker([&stop] {
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / TickRateHz()));
    auto next = std::chrono::steady_clock::now() + period;
    while (!stop && !Unloaded()) {
      std::this_thread::sleep_until(next);
      TimerTick();
      next += period;
      const auto now = std::chrono::steady_clock::now();
      if (next < now) next = now + period;  // fell behind: no burst of ticks
    }
  });
  if (write(ready_fd, "ok", 2) != 2) {
    stop = true;
  }
  close(ready_fd);

  auto next_check = std::chrono::steady_clock::now();
  ino_t socket_inode = SocketInode(socket_path);
  while (!stop && !Unloaded() && g_terminate == 0) {
    // Hooks free (no tick or request wedged in them): the copy answers, and
    // programs that passed it over may deliver to it again.
    if (Resident().hook_mutex.try_lock()) {
      pc::ResidentAnswers(getpid());
      Resident().hook_mutex.unlock();
    }
    pc::ServeOneInterrupt(listen_fd, &ServeInterrupt, kSocketCheckMs);
    if (std::chrono::steady_clock::now() >= next_check) {
      // Taken back by someone else (the machine was reset): nothing left to serve.
      if (!StillRecorded(psp)) break;
      // The socket file deleted (or replaced): callers could no longer reach
      // this copy, so it listens afresh at the same path.
      if (socket_inode == 0 || SocketInode(socket_path) != socket_inode) {
        if (const int fd = pc::ListenForInterrupts(socket_path, &error); fd >= 0) {
          close(listen_fd);
          listen_fd = fd;
          socket_inode = SocketInode(socket_path);
        }
      }
      next_check = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSocketCheckMs);
    }
  }
  stop = true;
  ticker.join();
  close(listen_fd);
  unlink(socket_path.c_str());
  return 0;
}

}  // namespace vorna::resident
