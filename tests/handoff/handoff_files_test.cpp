// The hand-off file formats: exact bytes written, the readers' rules on
// short, malformed and oversized input, and the I/O error numbers.
#include "handoff/handoff_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/dos/textfile.h"
#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna::handoff {
namespace {

using testing::MachineTest;

class HandoffFilesTest : public MachineTest {};

TEST_F(HandoffFilesTest, MemoryFileHoldsSixLinesSegmentThenOffset) {
  ASSERT_EQ(WriteMailboxAddresses(MailboxAt(0x1234)), 0);
  EXPECT_EQ(ReadFile("MEMORY.DAT"), "4660\r\n29400\r\n4660\r\n29402\r\n4660\r\n29658\r\n");
}

TEST_F(HandoffFilesTest, MemoryFileReadingFollowsTheNumberRules) {
  struct Row {
    const char* name;
    std::string content;
    int error;
    std::uint16_t numbers[6];
  };
  const Row rows[] = {
      {"plain",
       "289\r\n29400\r\n289\r\n29402\r\n289\r\n29658\r\n",
       0,
       {289, 29400, 289, 29402, 289, 29658}},
      {"missing lines read as 0", "5\r\n6\r\n", 0, {5, 6, 0, 0, 0, 0}},
      {"empty file", "", 0, {0, 0, 0, 0, 0, 0}},
      {"beyond 65535 keeps the low 16 bits",
       "70000\r\n65536\r\n-1\r\n1\r\n2\r\n3\r\n",
       0,
       {4464, 0, 65535, 1, 2, 3}},
      {"rest of a line skipped",
       "7 junk\r\n8\tx\r\n9\r\n10\r\n11\r\n12\r\n",
       0,
       {7, 8, 9, 10, 11, 12}},
      {"blank lines and control bytes skipped",
       "\r\n\x01\x02 13\r\n14\r\n15\r\n16\r17\r\n18",
       0,
       {13, 14, 15, 16, 17, 18}},
      // Only CR ends a line: the rest of "19" up to the CR is skipped, 20 follows.
      {"a bare LF does not end a line", "19\n21\r20\r\n", 0, {19, 20, 0, 0, 0, 0}},
      {"Ctrl-Z ends the file",
       "1\r\n2\r\n\x1A"
       "3\r\n",
       0,
       {1, 2, 0, 0, 0, 0}},
      {"not an integer", "289\r\nabc\r\n", dos::kInvalidNumericFormat, {}},
      {"binary bytes", "\x80\xff\xfe\r\n", dos::kInvalidNumericFormat, {}},
      {"beyond the integer range", std::string(80, '9') + "\r\n", dos::kInvalidNumericFormat, {}},
      {"a real", "1.5\r\n", dos::kInvalidNumericFormat, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile("MEMORY.DAT", row.content);
    MailboxAddresses a{{1, 1}, {1, 1}, {1, 1}};
    ASSERT_EQ(ReadMailboxAddresses(&a), row.error);
    if (row.error != 0) continue;
    const std::uint16_t got[6] = {a.flag.segment, a.flag.offset,   a.key.segment,
                                  a.key.offset,   a.value.segment, a.value.offset};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], row.numbers[i]) << "line " << i + 1;
  }
}

TEST_F(HandoffFilesTest, MissingFilesAreFileNotFound) {
  MailboxAddresses a;
  EXPECT_EQ(ReadMailboxAddresses(&a), dos::kFileNotFound);
  Text22 key;
  Text255 value;
  EXPECT_EQ(ReadMailRequest(&key, &value), dos::kFileNotFound);
}

TEST_F(HandoffFilesTest, MailRequestLinesAreCutToTheirFields) {
  struct Row {
    const char* name;
    std::string content;
    std::string key;
    std::string value;
  };
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  const Row rows[] = {
      {"key and value", "12\r\n5\r\n", "12", "5"},
      {"single line: empty value", "only\r\n", "only", ""},
      {"30-character key cut to 22, value still read", thirty + "\r\nvalue\r\n",
       thirty.substr(0, 22), "value"},
      {"empty first line", "\r\nv\r\n", "", "v"},
      {"empty file", "", "", ""},
      {"huge value line cut to 255", "k\r\n" + std::string(5000, 'x') + "\r\n", "k",
       std::string(255, 'x')},
      {"bare LF is part of the line", "a\nb\r\nc\r\n", "a\nb", "c"},
      {"Ctrl-Z ends the file", "k\x1Amore\r\nv\r\n", "k", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile("CANVAS.DAT", row.content);
    Text22 key = "old";
    Text255 value = "old";
    ASSERT_EQ(ReadMailRequest(&key, &value), 0);
    EXPECT_EQ(key.str(), row.key);
    EXPECT_EQ(value.str(), row.value);
  }
}

TEST_F(HandoffFilesTest, CursorFileReplacesOldContent) {
  WriteFile("canvas.dat", "a much longer old content\r\nline two\r\nline three\r\n");
  ASSERT_EQ(WriteCursorPosition(12, 5), 0);
  // Case-blind: the existing file is that file.
  EXPECT_EQ(ReadFile("canvas.dat"), "12\r\n5\r\n");
}

TEST_F(HandoffFilesTest, UncreatableFileIsAccessDenied) {
  ASSERT_EQ(mkdir((dir() + "/CANVAS.DAT").c_str(), 0700), 0);
  EXPECT_EQ(WriteCursorPosition(1, 1), dos::kAccessDenied);
  EXPECT_EQ(WriteLookupAnswer("x"), dos::kAccessDenied);
  ASSERT_EQ(mkdir((dir() + "/MEMORY.DAT").c_str(), 0700), 0);
  EXPECT_EQ(WriteMailboxAddresses(MailboxAt(1)), dos::kAccessDenied);
}

TEST_F(HandoffFilesTest, CountedTextStoreTouchesOnlyLengthPlusOneBytes) {
  const pc::FarPtr at{0x2000, 0x0010};
  std::uint8_t* p = pc::Pointer(at);
  for (int i = 0; i < 40; ++i) p[i] = 0xEE;
  StoreCountedText(at, "hello");
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), 5), "hello");
  EXPECT_EQ(p[6], 0xEE);
  StoreCountedText(at, "");
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 'h');
  EXPECT_EQ(LoadCountedText(at), "");
}

}  // namespace
}  // namespace vorna::handoff
