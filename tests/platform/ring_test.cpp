// The fixed-size queue: order kept across the wrap, a full ring refusing,
// and emptying to the start.
#include "platform/common/ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorna {
namespace {

TEST(Ring, KeepsOrderAcrossTheWrapAndRefusesWhenFull) {
  Ring<int, 3> r;
  EXPECT_TRUE(r.empty());
  std::vector<int> out;
  int next = 0;
  // Enough pushes and pops that head passes the end of the array several times.
  for (int round = 0; round < 5; ++round) {
    while (r.Push(next)) ++next;
    EXPECT_TRUE(r.full());
    EXPECT_EQ(r.room(), 0U);
    EXPECT_EQ(r.size(), 3U);
    out.push_back(r.Pop());
    out.push_back(r.Pop());
  }
  while (!r.empty()) out.push_back(r.Pop());
  ASSERT_EQ(out.size(), static_cast<std::size_t>(next));
  for (int i = 0; i < next; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], i);
}

TEST(Ring, FrontIsTheOldestAndClearEmpties) {
  Ring<char, 2> r;
  r.Push('a');
  r.Push('b');
  EXPECT_FALSE(r.Push('c'));  // full: 'c' is dropped, the others stay
  EXPECT_EQ(r.Front(), 'a');
  EXPECT_EQ(r.Pop(), 'a');
  EXPECT_EQ(r.Front(), 'b');
  r.Clear();
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r.room(), 2U);
}

}  // namespace
}  // namespace vorna
