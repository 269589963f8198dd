// Delivery of interrupts over residents' sockets: each end checks who holds
// the other one.
#include "platform/pc/interrupts.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/machine_fixture.h"

namespace vorna::pc {
namespace {

class SocketTest : public vorna::testing::MachineTest {};

TEST(PeerTrustedTest, SameUserAndTheExpectedProcessOnly) {
  struct Case {
    const char* name;
    ucred peer;
    uid_t uid;
    pid_t expected;
    bool trusted;
  };
  const Case cases[] = {
      {"same user, any process", {100, 1000, 1000}, 1000, 0, true},
      {"same user, the resident", {100, 1000, 1000}, 1000, 100, true},
      {"same user, another process", {101, 1000, 1000}, 1000, 100, false},
      {"another user", {100, 1001, 1000}, 1000, 0, false},
      {"another user with the resident's pid", {100, 1001, 1000}, 1000, 100, false},
      {"root is another user", {100, 0, 0}, 1000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PeerTrusted(c.peer, c.uid, c.expected), c.trusted);
  }
}

std::atomic<int> g_served{0};
bool CountingService(const InterruptRequest& /*request*/, std::string* output) {
  ++g_served;
  *output = "served";
  return true;
}

// A process of the same user listening on the socket a live resident
// recorded is not that resident: nothing is delivered to it.
TEST_F(SocketTest, CallerRefusesASocketHeldByAnotherProcess) {
  const pid_t resident = fork();
  if (resident == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(resident, 0);
  std::uint64_t start = 0;
  for (int i = 0; i < 1000 && start == 0; ++i) start = ProcessStartTime(resident);
  const std::string path = dir() + "/resident.sock";
  std::string error;
  const int listen_fd = ListenForInterrupts(path, &error);
  ASSERT_GE(listen_fd, 0) << error;
  ResidentEntry& e = image().host.residents[0];
  e.pid = resident;
  e.start_time = start;
  e.code_segment = 0x2000;
  std::snprintf(e.socket_path, sizeof e.socket_path, "%s", path.c_str());
  SetVector(0x61, FarPtr{0x2000, 0});

  g_served = 0;
  std::thread impostor([listen_fd] { ServeOneInterrupt(listen_fd, &CountingService, 2000); });
  std::string output;
  EXPECT_FALSE(SoftwareInterrupt(0x61, 1, &output));
  impostor.join();
  EXPECT_EQ(g_served, 0);
  EXPECT_NE(output.find("held by another process"), std::string::npos) << output;
  close(listen_fd);
  kill(resident, SIGKILL);
  waitpid(resident, nullptr, 0);
}

// A resident serves nobody of another user (needs root to be another user).
TEST_F(SocketTest, ResidentServesNoOtherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ASSERT_EQ(chmod(dir().c_str(), 0711), 0);
  const std::string path = dir() + "/resident.sock";
  std::string error;
  const int listen_fd = ListenForInterrupts(path, &error);
  ASSERT_GE(listen_fd, 0) << error;
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  const pid_t other = fork();
  if (other == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
    InterruptRequest request;
    request.magic = 0x31515249;  // a well-formed request
    request.kind = InterruptKind::kSoftware;
    request.vector = 0x61;
    request.ax = 1;
    send(fd, &request, sizeof request, MSG_NOSIGNAL);  // may meet a closed socket
    char reply[64];
    _exit(read(fd, reply, sizeof reply) > 0 ? 6 : 0);  // no answer either
  }
  g_served = 0;
  EXPECT_TRUE(ServeOneInterrupt(listen_fd, &CountingService, 5000));
  int status = 0;
  waitpid(other, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(g_served, 0);
  close(listen_fd);
}

// A resident that is alive but hangs (its socket takes callers, it never
// answers) costs one wait, once: then every program of the machine passes
// it over, until the resident says it answers again.
TEST_F(SocketTest, HungResidentIsPassedOverByEveryProgramUntilItAnswers) {
  const std::string path = dir() + "/hung.sock";
  int accepted[2];
  int ready[2];
  ASSERT_EQ(pipe(accepted), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t hung = fork();
  if (hung == 0) {
    std::string error;
    const int listen_fd = ListenForInterrupts(path, &error);
    if (write(ready[1], "r", 1) != 1 || listen_fd < 0) _exit(1);
    for (;;) {
      if (accept(listen_fd, nullptr, nullptr) >= 0 && write(accepted[1], "a", 1) != 1) _exit(1);
    }
  }
  ASSERT_GT(hung, 0);
  close(accepted[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ResidentEntry& e = image().host.residents[0];
  e.pid = hung;
  e.start_time = ProcessStartTime(hung);
  e.code_segment = 0x2000;
  std::snprintf(e.socket_path, sizeof e.socket_path, "%s", path.c_str());
  SetVector(kVectorKeyboard, FarPtr{0x2000, 0x10});
  const auto connections = [&accepted, &c] {
    int n = 0;
    pollfd p{accepted[0], POLLIN, 0};
    while (poll(&p, 1, 50) == 1) {
      if (read(accepted[0], &c, 1) != 1) break;
      ++n;
    }
    return n;
  };

  EXPECT_TRUE(KeyboardInterrupt(0x1E, 'a'));  // waited for, then passed on
  EXPECT_EQ(connections(), 1);
  // Another program: a machine state of its own, as a separate process has.
  const std::string image = image_path();
  const pid_t other = fork();
  if (other == 0) {
    MachineState fresh;
    ScopedMachine use(fresh);
    std::string error;
    if (!Attach(image, &error)) _exit(2);
    _exit(KeyboardInterrupt(0x1E, 'a') ? 0 : 3);
  }
  int status = 0;
  waitpid(other, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(connections(), 0) << "the other program waited for the hung resident again";
  EXPECT_TRUE(KeyboardInterrupt(0x1E, 'a'));
  EXPECT_EQ(connections(), 0);

  ResidentAnswers(hung);  // what its serve loop says when its hooks are free
  EXPECT_TRUE(KeyboardInterrupt(0x1E, 'a'));
  EXPECT_EQ(connections(), 1);
  kill(hung, SIGKILL);
  waitpid(hung, nullptr, 0);
  close(accepted[0]);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace vorna::pc
