// The one reader of /proc/PID/stat: fields counted from the command name's
// last ')', whatever that name holds; this process's own entry.
#include "platform/pc/proc_stat.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vorna::pc {
namespace {

TEST(ProcessStat, FieldsCountFromTheLastParenthesis) {
  // Field 7 is the tty, 22 the start time.
  const char* line =
      "4242 (a) S 1 (b)) T 1 4242 4242 34817 0 0 0 0 0 0 0 0 0 0 20 0 1 0 987654321 1000 10\n";
  const ProcessStat s = ParseProcessStat(line);
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.state, 'T');
  EXPECT_EQ(s.tty, 34817U);
  EXPECT_EQ(s.start_time, 987654321U);
  for (const char* broken : {"", "4242 (cut", "4242 (x)", "4242 (x) "}) {
    EXPECT_FALSE(ParseProcessStat(broken).found) << broken;
  }
}

TEST(ProcessStat, ThisProcessIsLiveAndNotStopped) {
  const ProcessStat self = ReadProcessStat(0);
  ASSERT_TRUE(self.found);
  EXPECT_EQ(self.start_time, ReadProcessStat(getpid()).start_time);
  EXPECT_NE(ProcessStartTime(getpid()), 0U);
  EXPECT_FALSE(ProcessStopped(getpid()));
  EXPECT_EQ(ProcessStartTime(0), 0U);  // no pid: nothing alive
}

}  // namespace
}  // namespace vorna::pc
