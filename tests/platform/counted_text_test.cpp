// Counted texts: the copy, append, insert and delete rules, checked against
// a plain string model on random operations (with texts that overlap the
// target), and the compile-time forms against the run-time ones.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/common/text.h"

namespace vorna {
namespace {

using Small = CountedText<12>;

std::string Cut(std::string s) {
  if (s.size() > 12) s.resize(12);
  return s;
}

TEST(CountedText, EditsFollowTheModelAndTheCapacity) {
  std::mt19937 rng(7);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto random_text = [&] {
    std::string s;
    for (int i = pick(0, 15); i > 0; --i) s += static_cast<char>('a' + pick(0, 25));
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    Small t(random_text());
    std::string model = t.str();
    const bool inner = pick(0, 3) == 0;  // the argument is a piece of the text itself
    const int from = pick(0, t.size());
    const std::string_view piece = inner ? t.view().substr(static_cast<std::size_t>(from)) : "";
    const std::string other = inner ? std::string(piece) : random_text();
    const std::string_view arg = inner ? piece : std::string_view(other);
    switch (pick(0, 3)) {
      case 0: {
        const int pos = pick(-1, t.size() + 2);
        t.Insert(arg, pos);
        const std::size_t at =
            static_cast<std::size_t>(std::clamp(pos, 1, static_cast<int>(model.size()) + 1) - 1);
        model = Cut(model.insert(at, other));
        break;
      }
      case 1: {
        const int start = pick(-1, t.size() + 2);
        const int count = pick(-1, 14);
        t.Delete(start, count);
        if (count > 0 && start >= 1 && start <= static_cast<int>(model.size())) {
          model.erase(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
        }
        break;
      }
      case 2:
        t.Append(arg);
        model = Cut(model + other);
        break;
      default:
        t.Assign(arg);
        model = Cut(other);
        break;
    }
    ASSERT_EQ(t.view(), model) << "round " << round;
  }
}

constexpr Small EditedAtCompileTime() {
  Small t("abcdefgh");
  t.Insert("XYZ", 3);   // abXYZcdefgh
  t.Delete(5, 2);       // abXYdefgh
  t.Append("0123456");  // cut at 12
  t.Insert("!", 1);
  return t;
}

TEST(CountedText, CompileTimeEditsMatchRunTimeEdits) {
  constexpr Small at_compile_time = EditedAtCompileTime();
  Small t("abcdefgh");
  t.Insert("XYZ", 3);
  t.Delete(5, 2);
  t.Append("0123456");
  t.Insert("!", 1);
  EXPECT_EQ(at_compile_time.view(), t.view());
  EXPECT_EQ(t.view(), "!abXYdefgh01");
}

TEST(CountedText, CopiesKeepTheText) {
  const Small a("abcdef");
  Small b(a);
  EXPECT_EQ(b.view(), "abcdef");
  Small c("0123456789xy");
  c = a;
  EXPECT_EQ(c.view(), "abcdef");
  c = Small("");
  EXPECT_TRUE(c.empty());
  Small& same = b;
  b = same;
  EXPECT_EQ(b.view(), "abcdef");
  constexpr Small kCopied = [] {
    Small x("xyz");
    Small y;
    y = x;
    return Small(y);
  }();
  EXPECT_EQ(kCopied.view(), "xyz");
}

// Short copies take one of several paths by their length; a text may be
// assigned or appended from a part of itself.
TEST(CountedText, CopiesOfEveryLengthAndFromItself) {
  std::string model(200, ' ');
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>('!' + i % 90);
  for (int n = 0; n <= 70; ++n) {
    SCOPED_TRACE(n);
    const std::string_view part = std::string_view(model).substr(3, static_cast<std::size_t>(n));
    const Text255 copy(part);
    EXPECT_EQ(copy.view(), part);
    const Text255 again(copy);
    EXPECT_EQ(again.view(), part);

    Text255 shifted(std::string_view(model).substr(0, 80));
    shifted.Assign(shifted.view().substr(5, static_cast<std::size_t>(n)));  // overlapping, left
    EXPECT_EQ(shifted.view(), model.substr(5, static_cast<std::size_t>(n)));

    Text255 doubled(part);
    doubled.Append(doubled.view());
    EXPECT_EQ(doubled.view(), std::string(part) + std::string(part));
  }
}

}  // namespace
}  // namespace vorna
