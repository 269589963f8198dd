// The busy byte's holders: a program killed inside a DOS service does not
// leave the machine busy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace vorna::pc
