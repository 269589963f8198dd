// The key decoder: byte sequences of xterm, tmux, libvterm, rxvt, the Linux
// console and the CSI u protocol to BIOS keys and shift bytes.
#include "platform/host/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorna::host {
namespace {

struct Expected {
  std::uint8_t ascii;
  std::uint8_t scan;
  std::uint8_t shift;
};

std::vector<KeyEvent> Decode(const std::string& bytes, bool flush, const char* term = nullptr) {
  KeyDecoder d;
  ConfigureKeyDecoder(d, term);
  KeyEvent out[256];
  std::size_t n =
      DecodeKeys(d, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out, 256);
  if (flush) n += FlushKeys(d, out + n, 256 - n);
  return std::vector<KeyEvent>(out, out + n);
}

void ExpectKeys(const std::vector<KeyEvent>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(i));
    EXPECT_EQ(got[i].ascii, want[i].ascii);
    EXPECT_EQ(got[i].scan, want[i].scan);
    EXPECT_EQ(got[i].shift, want[i].shift);
    EXPECT_FALSE(got[i].release);
    EXPECT_TRUE(got[i].release_follows);
  }
}

struct Row {
  const char* name;
  std::string bytes;
  std::vector<Expected> keys;
};

constexpr std::uint8_t kAlt = 0x08;
constexpr std::uint8_t kCtrl = 0x04;
constexpr std::uint8_t kShift = 0x02;

// Every row is decoded in one go, without a flush: complete sequences must
// need no escape timeout.
TEST(KeyDecoder, CompleteSequences) {
  const std::vector<Row> rows = {
      // The hotkey, Alt + keypad "+", in every form a terminal sends it.
      {"alt kp+ tmux", "\x1b\x1bOk", {{0, kScanKeypadPlus, kAlt}}},
      {"alt kp+ xterm ss3", "\x1bO3k", {{0, kScanKeypadPlus, kAlt}}},
      {"alt kp+ csi", "\x1b[1;3k", {{0, kScanKeypadPlus, kAlt}}},
      {"alt kp+ csi u", "\x1b[57413;3u", {{0, kScanKeypadPlus, kAlt}}},
      {"alt kp+ linux", "\x1b\x1bOl", {{0, kScanKeypadPlus, kAlt}}},
      {"ctrl alt kp+", "\x1b[1;7k", {{0, kScanKeypadPlus, kAlt | kCtrl}}},
      {"ctrl alt kp+ csi u", "\x1b[57413;7u", {{0, kScanKeypadPlus, kAlt | kCtrl}}},
      {"ctrl alt kp+ ss3", "\x1bO7k", {{0, kScanKeypadPlus, kAlt | kCtrl}}},
      {"kp+ alone", "\x1bOk", {{'+', kScanKeypadPlus, 0}}},
      {"kp+ csi u", "\x1b[57413u", {{'+', kScanKeypadPlus, 0}}},
      {"plus", "+", {{'+', 0x0D, kShift}}},
      {"alt plus", "\x1b+", {{0, 0x0D, kShift | kAlt}}},
      {"kp- kp* kp/ kp. kp0 kp9 kpEnter",
       "\x1bOm\x1bOj\x1bOo\x1bOn\x1bOp\x1bOy\x1bOM",
       {{'-', 0x4A, 0},
        {'*', 0x37, 0},
        {'/', 0x35, 0},
        {'.', 0x53, 0},
        {'0', 0x52, 0},
        {'9', 0x49, 0},
        {13, kScanEnter, 0}}},
      // Cursor keys, normal and application mode, with modifiers.
      {"arrows csi",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {{0, kScanUp, 0}, {0, kScanDown, 0}, {0, kScanRight, 0}, {0, kScanLeft, 0}}},
      {"arrows ss3",
       "\x1bOA\x1bOB\x1bOC\x1bOD",
       {{0, kScanUp, 0}, {0, kScanDown, 0}, {0, kScanRight, 0}, {0, kScanLeft, 0}}},
      {"modified arrows",
       "\x1b[1;2A\x1b[1;5D\x1b[1;3C\x1b\x1b[B",
       {{0, kScanUp, kShift}, {0, kScanLeft, kCtrl}, {0, kScanRight, kAlt}, {0, kScanDown, kAlt}}},
      {"rxvt shift and ctrl arrows", "\x1b[a\x1bOd", {{0, kScanUp, kShift}, {0, kScanLeft, kCtrl}}},
      // Home, End, Insert, Delete, page keys in their various forms.
      {"home end csi", "\x1b[H\x1b[F", {{0, 0x47, 0}, {0, 0x4F, 0}}},
      {"home end ss3", "\x1bOH\x1bOF", {{0, 0x47, 0}, {0, 0x4F, 0}}},
      {"home end vt220 linux", "\x1b[1~\x1b[4~", {{0, 0x47, 0}, {0, 0x4F, 0}}},
      {"home end rxvt", "\x1b[7~\x1b[8~", {{0, 0x47, 0}, {0, 0x4F, 0}}},
      {"ins del pgup pgdn",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {{0, 0x52, 0}, {0, 0x53, 0}, {0, 0x49, 0}, {0, 0x51, 0}}},
      {"ctrl del", "\x1b[3;5~", {{0, 0x53, kCtrl}}},
      {"rxvt shift ins ctrl del", "\x1b[2$\x1b[3^", {{0, 0x52, kShift}, {0, 0x53, kCtrl}}},
      {"kp centre", "\x1b[E\x1b[G", {{0, 0x4C, 0}, {0, 0x4C, 0}}},
      // Function keys.
      {"F1-F4 ss3",
       "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {{0, 0x3B, 0}, {0, 0x3C, 0}, {0, 0x3D, 0}, {0, 0x3E, 0}}},
      {"F1-F5 vt220",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {{0, 0x3B, 0}, {0, 0x3C, 0}, {0, 0x3D, 0}, {0, 0x3E, 0}, {0, 0x3F, 0}}},
      {"F6-F12",
       "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {{0, 0x40, 0},
        {0, 0x41, 0},
        {0, 0x42, 0},
        {0, 0x43, 0},
        {0, 0x44, 0},
        {0, 0x85, 0},
        {0, 0x86, 0}}},
      {"F1-F5 linux console",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {{0, 0x3B, 0}, {0, 0x3C, 0}, {0, 0x3D, 0}, {0, 0x3E, 0}, {0, 0x3F, 0}}},
      {"modified F keys",
       "\x1b[1;2P\x1b[15;5~\x1b[24;3~",
       {{0, 0x3B, kShift}, {0, 0x3F, kCtrl}, {0, 0x86, kAlt}}},
      // Single bytes.
      {"letters digits", "aZ1", {{'a', pc::kScanA, 0}, {'Z', 0x2C, kShift}, {'1', 0x02, 0}}},
      {"enter tab esc-less", "\r\t", {{13, kScanEnter, 0}, {9, kScanTab, 0}}},
      {"backspace DEL and BS", "\x7f\x08", {{8, kScanBackspace, 0}, {8, kScanBackspace, 0}}},
      {"ctrl letters",
       "\x01\x03\x1a",
       {{1, pc::kScanA, kCtrl}, {3, 0x2E, kCtrl}, {26, 0x2C, kCtrl}}},
      {"shift tab", "\x1b[Z", {{0, kScanTab, kShift}}},
      // Alt as an ESC prefix.
      {"alt x", "\x1bx", {{0, 0x2D, kAlt}}},
      {"alt shift x", "\x1bX", {{0, 0x2D, kAlt | kShift}}},
      {"alt ctrl a", "\x1b\x01", {{0, pc::kScanA, kAlt | kCtrl}}},
      {"alt enter", "\x1b\r", {{0, kScanEnter, kAlt}}},
      // The CSI u protocol and xterm's modifyOtherKeys.
      {"csi u letters",
       "\x1b[97u\x1b[97;3u\x1b[97;5u\x1b[97;2u",
       {{'a', pc::kScanA, 0},
        {0, pc::kScanA, kAlt},
        {1, pc::kScanA, kCtrl},
        {'A', pc::kScanA, kShift}}},
      {"csi u named",
       "\x1b[27u\x1b[13u\x1b[9u\x1b[127u\x1b[13;5u",
       {{27, kScanEsc, 0},
        {13, kScanEnter, 0},
        {9, kScanTab, 0},
        {8, kScanBackspace, 0},
        {10, kScanEnter, kCtrl}}},
      {"modifyOtherKeys",
       "\x1b[27;3;120~\x1b[27;5;13~",
       {{0, 0x2D, kAlt}, {10, kScanEnter, kCtrl}}},
      // UTF-8 text comes back in code page 437.
      {"utf8 to cp437", "\xc3\xa9\xe2\x96\x92", {{0x82, 0, 0}, {0xB1, 0, 0}}},
      // What is not a key is dropped: focus reports, mouse, unknown finals.
      {"noise dropped", "\x1b[I\x1b[<0;1;2M\x1b[200~x\x1b[99~", {{'x', 0x2D, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectKeys(Decode(row.bytes, false), row.keys);
  }
}

// One case for each of the decoder's less common rows: the Linux console's
// F13-F20, rxvt's Ctrl + Shift final, the CSI u keypad, keypad "=", and the
// control bytes that are not Ctrl + a letter.
TEST(KeyDecoder, LessCommonForms) {
  const std::vector<Row> rows = {
      {"F13-F20 are shift F3-F10",
       "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
       {{0, 0x3D, kShift},
        {0, 0x3E, kShift},
        {0, 0x3F, kShift},
        {0, 0x40, kShift},
        {0, 0x41, kShift},
        {0, 0x42, kShift},
        {0, 0x43, kShift},
        {0, 0x44, kShift}}},
      {"rxvt ctrl shift pgup", "\x1b[5@", {{0, 0x49, kCtrl | kShift}}},
      {"csi u keypad movement",
       "\x1b[57417u\x1b[57418u\x1b[57419u\x1b[57420u\x1b[57421u\x1b[57422u"
       "\x1b[57423u\x1b[57424u\x1b[57425u\x1b[57426u\x1b[57427;5u",
       {{0, kScanLeft, 0},
        {0, kScanRight, 0},
        {0, kScanUp, 0},
        {0, kScanDown, 0},
        {0, 0x49, 0},
        {0, 0x51, 0},
        {0, 0x47, 0},
        {0, 0x4F, 0},
        {0, 0x52, 0},
        {0, 0x53, 0},
        {0, 0x4C, kCtrl}}},
      {"csi u keypad characters",
       "\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57410u\x1b[57411u\x1b[57412u"
       "\x1b[57414u\x1b[57415u",
       {{'0', 0x52, 0},
        {'9', 0x49, 0},
        {'.', 0x53, 0},
        {'/', 0x35, 0},
        {'*', 0x37, 0},
        {'-', 0x4A, 0},
        {13, kScanEnter, 0},
        {'=', 0x0D, 0}}},
      {"csi u ctrl keypad enter and minus",
       "\x1b[57414;5u\x1b[57412;5u",
       {{10, kScanEnter, kCtrl}, {0, 0x4A, kCtrl}}},
      {"csi u keypad separator is no key", "\x1b[57416u", {}},
      {"kp = ss3", "\x1bOX", {{'=', 0x0D, 0}}},
      {"control bytes",
       std::string("\0\x1c\x1d\x1e\x1f", 5),
       {{0, 0x03, kCtrl},
        {0x1C, 0x2B, kCtrl},
        {0x1D, 0x1B, kCtrl},
        {0x1E, 0x07, kCtrl | kShift},
        {0x1F, 0x0C, kCtrl | kShift}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectKeys(Decode(row.bytes, false), row.keys);
  }
}

TEST(KeyDecoder, LinuxConsoleKeypad) {
  const std::vector<Row> rows = {
      {"kp+", "\x1bOl", {{'+', kScanKeypadPlus, 0}}},
      {"kp- kp* kp/", "\x1bOS\x1bOR\x1bOQ", {{'-', 0x4A, 0}, {'*', 0x37, 0}, {'/', 0x35, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectKeys(Decode(row.bytes, false, "linux"), row.keys);
  }
  // The same bytes are F4, F3 and F2 on xterm.
  ExpectKeys(Decode("\x1bOS\x1bOR\x1bOQ", false, "xterm-256color"),
             {{0, 0x3E, 0}, {0, 0x3D, 0}, {0, 0x3C, 0}});
}

// Bytes that might begin a longer sequence wait for more; the escape timeout
// (a flush) decides what they were.
TEST(KeyDecoder, UnfinishedSequencesWaitForTheTimeout) {
  const std::vector<Row> rows = {
      {"lone esc", "\x1b", {{27, kScanEsc, 0}}},
      {"esc esc", "\x1b\x1b", {{27, kScanEsc, 0}, {27, kScanEsc, 0}}},
      {"alt [", "\x1b[", {{0, 0x1A, kAlt}}},
      {"alt O", "\x1bO", {{0, 0x18, kAlt | kShift}}},
      {"half a csi", "\x1b[1;", {{0, 0x1A, kAlt}, {'1', 0x02, 0}, {';', 0x27, 0}}},
      {"half a utf8 char", "\xe2\x96", {{0xE2, 0, 0}, {0x96, 0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(Decode(row.bytes, false).empty());
    ExpectKeys(Decode(row.bytes, true), row.keys);
  }
}

// A sequence split across reads decodes as if it came in one.
TEST(KeyDecoder, SequencesSplitAcrossReads) {
  const std::string all = "a\x1b\x1bOk\x1b[57413;3u\x1b[24~\xe2\x96\x92z";
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    KeyDecoder d;
    KeyEvent out[16];
    std::size_t n = DecodeKeys(d, reinterpret_cast<const std::uint8_t*>(all.data()), cut, out, 16);
    n += DecodeKeys(d, reinterpret_cast<const std::uint8_t*>(all.data()) + cut, all.size() - cut,
                    out + n, 16 - n);
    EXPECT_FALSE(HasPending(d));
    ExpectKeys(std::vector<KeyEvent>(out, out + n), {{'a', pc::kScanA, 0},
                                                     {0, kScanKeypadPlus, kAlt},
                                                     {0, kScanKeypadPlus, kAlt},
                                                     {0, 0x86, 0},
                                                     {0xB1, 0, 0},
                                                     {'z', 0x2C, 0}});
  }
}

TEST(KeyDecoder, CsiUReleaseEventsAreReleases) {
  const auto keys = Decode("\x1b[57413;3:1u\x1b[57413;3:3u", false);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].release);
  EXPECT_TRUE(keys[1].release);
  EXPECT_FALSE(keys[1].release_follows);
  EXPECT_EQ(keys[1].scan, 0x4E);
  EXPECT_EQ(keys[1].shift, kAlt);
}

// A full output array keeps the rest of the bytes pending, not lost.
TEST(KeyDecoder, SmallOutputKeepsTheRest) {
  KeyDecoder d;
  KeyEvent out[2];
  const std::string text = "abcde";
  std::size_t n =
      DecodeKeys(d, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out, 2);
  EXPECT_EQ(n, 2u);
  std::string got;
  for (std::size_t i = 0; i < n; ++i) got += static_cast<char>(out[i].ascii);
  while ((n = FlushKeys(d, out, 2)) > 0) {
    for (std::size_t i = 0; i < n; ++i) got += static_cast<char>(out[i].ascii);
  }
  EXPECT_EQ(got, text);
}

// Random bytes never hang the decoder or leave more than a sequence pending.
TEST(KeyDecoder, ArbitraryBytesAlwaysDrain) {
  std::uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder d;
    std::uint8_t bytes[40];
    for (auto& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      const std::uint8_t r = static_cast<std::uint8_t>(seed >> 16);
      // Mostly escape-sequence material, so the parsers get exercised.
      static constexpr std::uint8_t kPool[] = {0x1B, '[', 'O', '1', ';', '3', 'k', '~', 'u', ':'};
      b = (r & 1) ? kPool[(r >> 1) % sizeof kPool] : r;
    }
    KeyEvent out[128];
    DecodeKeys(d, bytes, sizeof bytes, out, 128);
    EXPECT_LE(d.pending_len, 34u);
    FlushKeys(d, out, 128);
    EXPECT_FALSE(HasPending(d));
  }
}

}  // namespace
}  // namespace vorna::host
