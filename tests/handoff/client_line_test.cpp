// The line in front of the mailbox's client lock: first come, first tried;
// a client that died in line, or a line wiped by a reset, holds nobody up.
#include "handoff/client_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna::handoff {
namespace {

class ClientLineTest : public testing::MachineTest {
 protected:
  static std::chrono::steady_clock::time_point Soon() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(1);
  }
};

TEST_F(ClientLineTest, FirstComeFirstTried) {
  LinePlace a, b, c;
  ASSERT_TRUE(JoinLine(&a, Soon()));
  ASSERT_TRUE(JoinLine(&b, Soon()));
  ASSERT_TRUE(JoinLine(&c, Soon()));
  EXPECT_TRUE(FirstInLine(&a));
  EXPECT_FALSE(FirstInLine(&b));
  EXPECT_FALSE(FirstInLine(&c));
  LeaveLine(&a);
  EXPECT_TRUE(FirstInLine(&b));
  EXPECT_FALSE(FirstInLine(&c));
  // One who came later and leaves early changes nothing for those ahead.
  LeaveLine(&c);
  EXPECT_TRUE(FirstInLine(&b));
  LeaveLine(&b);
  for (const pc::MailWaiter& w : pc::image().host.mail_line) EXPECT_EQ(w.pid, 0);
}

TEST_F(ClientLineTest, ClientThatDiedInLineIsPassed) {
  const pid_t ghost = fork();
  if (ghost == 0) {
    LinePlace place;
    _exit(JoinLine(&place, Soon()) ? 0 : 1);  // dies in line
  }
  int status = 0;
  waitpid(ghost, &status, 0);
  ASSERT_EQ(status, 0);
  LinePlace me;
  ASSERT_TRUE(JoinLine(&me, Soon()));
  bool first = false;
  for (int poll = 0; poll < 100 && !first; ++poll) first = FirstInLine(&me);
  EXPECT_TRUE(first);
  int in_line = 0;
  for (const pc::MailWaiter& w : pc::image().host.mail_line) in_line += w.pid != 0;
  EXPECT_EQ(in_line, 1);
  LeaveLine(&me);
}

TEST_F(ClientLineTest, PlaceWipedByAResetIsTakenAgainAtTheEnd) {
  LinePlace a, b;
  ASSERT_TRUE(JoinLine(&a, Soon()));
  pc::PowerOn();  // `vorna reset`
  ASSERT_TRUE(JoinLine(&b, Soon()));
  EXPECT_FALSE(FirstInLine(&a));  // back in line, behind b
  EXPECT_TRUE(FirstInLine(&b));
  LeaveLine(&b);
  EXPECT_TRUE(FirstInLine(&a));
  LeaveLine(&a);
}

}  // namespace
}  // namespace vorna::handoff
