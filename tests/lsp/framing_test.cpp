// Content-Length framing: messages split and joined at any byte, and the
// broken or oversized ones dropped without losing the message behind them.
#include "tools/lsp/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorna::lsp {
namespace {

// Feeds `stream` in pieces of `step` bytes; the bodies taken and, as "!"
// entries, the messages dropped.
std::vector<std::string> Read(const std::string& stream, std::size_t step) {
  FrameReader reader;
  std::vector<std::string> out;
  std::string body;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    FeedBytes(reader, std::string_view(stream).substr(at, step));
    for (FrameStatus s; (s = NextFrame(reader, &body)) != FrameStatus::kNeedMore;)
      out.push_back(s == FrameStatus::kMessage ? body : std::string("!"));
  }
  return out;
}

TEST(Framing, MessagesSurviveAnySplit) {
  const std::string stream = Frame("{\"a\":1}") + Frame("") +
                             "content-length:  5\r\nContent-Type: x\r\n\r\nhello" + Frame("{}");
  for (std::size_t step : {1u, 2u, 7u, 1000u}) {
    SCOPED_TRACE(step);
    EXPECT_EQ(Read(stream, step), (std::vector<std::string>{"{\"a\":1}", "", "hello", "{}"}));
  }
}

TEST(Framing, BrokenHeadersAreDroppedAndReadingGoesOn) {
  struct Case {
    const char* name;
    std::string header;
  };
  const Case cases[] = {
      {"no length", "Content-Type: x\r\n\r\n"},
      {"not a number", "Content-Length: 1x\r\n\r\n"},
      {"negative", "Content-Length: -3\r\n\r\n"},
      {"two lengths", "Content-Length: 2\r\nContent-Length: 3\r\n\r\n"},
      {"no colon", "garbage\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.header + Frame("{}"), 3), (std::vector<std::string>{"!", "{}"}));
  }
}

TEST(Framing, OversizedBodyIsSkippedUnstored) {
  FrameReader reader;
  std::string body;
  FeedBytes(reader, "Content-Length: " + std::to_string(kMaxBodyBytes + 10) + "\r\n\r\nabc");
  EXPECT_EQ(NextFrame(reader, &body), FrameStatus::kTooLarge);
  // The rest of the body arrives and is dropped as it comes.
  const std::string chunk(1 << 20, 'x');
  std::size_t left = kMaxBodyBytes + 10 - 3;
  while (left > 0) {
    const std::size_t n = std::min(left, chunk.size());
    FeedBytes(reader, std::string_view(chunk).substr(0, n));
    left -= n;
    EXPECT_EQ(NextFrame(reader, &body), FrameStatus::kNeedMore);
    EXPECT_LT(reader.buffer.size(), 4096u);
  }
  FeedBytes(reader, Frame("{}"));
  ASSERT_EQ(NextFrame(reader, &body), FrameStatus::kMessage);
  EXPECT_EQ(body, "{}");
}

TEST(Framing, EndlessHeaderIsBounded) {
  FrameReader reader;
  std::string body;
  int dropped = 0;
  for (int i = 0; i < 100; ++i) {
    FeedBytes(reader, std::string(1000, 'h'));
    while (NextFrame(reader, &body) == FrameStatus::kBadHeader) ++dropped;
    EXPECT_LE(reader.buffer.size() - reader.start, kMaxHeaderBytes + 1000);
  }
  EXPECT_GT(dropped, 0);
  // The garbage's own blank line ends it; the message behind is read.
  FeedBytes(reader, "\r\n\r\n" + Frame("{}"));
  FrameStatus status;
  while ((status = NextFrame(reader, &body)) == FrameStatus::kBadHeader) {
  }
  ASSERT_EQ(status, FrameStatus::kMessage);
  EXPECT_EQ(body, "{}");
}

}  // namespace
}  // namespace vorna::lsp
