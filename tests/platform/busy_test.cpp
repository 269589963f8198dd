// The busy byte's holders: a program killed inside a DOS service does not
// leave the machine busy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna::pc {
namespace {

using vorna::testing::MachineTest;

TEST_F(MachineTest, BusyByteOfAProgramKilledInsideDosIsTakenBack) {
  // savepos blocks inside its file service opening a FIFO nobody reads.
  ASSERT_EQ(mkfifo((dir() + "/CANVAS.DAT").c_str(), 0600), 0);
  const std::string savepos = vorna::testing::BinPath("savepos");
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    execl(savepos.c_str(), "savepos", nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (LoadByteAtomic(kBusyByte) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(LoadByteAtomic(kBusyByte), 1);
  EXPECT_EQ(ReleaseBusyOfDeadHolders(), 1);  // its holder lives: the byte stays
  {
    dos::BusyScope ours;  // a live holder of this process shares the byte
    EXPECT_EQ(LoadByteAtomic(kBusyByte), 2);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(LoadByteAtomic(kBusyByte), 2);
    EXPECT_EQ(ReleaseBusyOfDeadHolders(), 1);  // only the dead one's share goes
  }
  EXPECT_EQ(LoadByteAtomic(kBusyByte), 0);
  for (const BusyHolder& h : image().host.busy_holders) EXPECT_EQ(h.pid, 0);
}

TEST_F(MachineTest, NoNumberOfDeadHoldersLeavesTheByteRaised) {
  // More programs inside a service than the record has slots: those beyond
  // wait for a slot instead of raising a share nobody could take back.
  constexpr int kPrograms = kMaxBusyHolders + 4;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string path = image_path();
  std::vector<pid_t> programs;
  for (int i = 0; i < kPrograms; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      std::string error;
      Detach();  // a lock of its own, as a separate program has
      if (!Attach(path, &error)) _exit(1);
      RaiseBusy();
      if (write(ready[1], "r", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    programs.push_back(pid);
  }
  close(ready[1]);
  int raised = 0;
  pollfd p{ready[0], POLLIN, 0};
  while (raised < kPrograms && poll(&p, 1, raised < kMaxBusyHolders ? 10000 : 300) == 1) {
    char c = 0;
    if (read(ready[0], &c, 1) != 1) break;
    ++raised;
  }
  close(ready[0]);
  EXPECT_EQ(raised, kMaxBusyHolders);
  EXPECT_EQ(LoadByteAtomic(kBusyByte), kMaxBusyHolders);
  for (const pid_t pid : programs) kill(pid, SIGKILL);
  for (const pid_t pid : programs) waitpid(pid, nullptr, 0);
  EXPECT_EQ(ReleaseBusyOfDeadHolders(), 0);
  for (const BusyHolder& h : image().host.busy_holders) EXPECT_EQ(h.pid, 0);
}

TEST_F(MachineTest, DeathBetweenRecordAndByteIsTakenBackExactly) {
  // A program that died between its two stores: its share recorded but the
  // byte not raised yet, or the byte raised but the share not recorded yet.
  const struct {
    const char* when;
    std::uint32_t recorded;
    std::uint8_t raised;
  } cases[] = {{"recorded, byte not raised", 1, 0}, {"byte raised, not recorded", 0, 1}};
  const pid_t ghost = fork();
  if (ghost == 0) _exit(0);
  ASSERT_GT(ghost, 0);
  waitpid(ghost, nullptr, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    BusyHolder& dead = image().host.busy_holders[kMaxBusyHolders - 1];
    dead = BusyHolder{ghost, c.recorded, 12345, 1, 0};  // steps odd: mid-change
    StoreByteAtomic(kBusyByte, c.raised);
    RaiseBusy();  // a live holder beside it
    EXPECT_EQ(ReleaseBusyOfDeadHolders(), 1);
    EXPECT_EQ(dead.pid, 0);
    EXPECT_EQ(dead.steps % 2, 0u);
    LowerBusy();
    EXPECT_EQ(LoadByteAtomic(kBusyByte), 0);
  }
}

}  // namespace
}  // namespace vorna::pc
