// The parts of `vorna test` that need no program: the readable key forms
// (each read back through the suite's own key decoder, so a form the
// programs would misread fails here) and the unified diff (checked against
// diff(1) on random texts).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/host/keys.h"
#include "tools/vorna/key_text.h"
#include "tools/vorna/text_diff.h"

namespace vorna::tools {
namespace {

struct KeyRow {
  const char* text;
  std::uint8_t ascii;
  std::uint8_t scan;
  std::uint8_t shift;
};

TEST(KeyTextTest, NamedKeysReachTheProgramAsThoseKeys) {
  using namespace vorna::host;
  const KeyRow rows[] = {
      {"a", 'a', 0x1E, 0},
      {"\n", 13, kScanEnter, 0},
      {"\r\n", 13, kScanEnter, 0},
      {"{ENTER}", 13, kScanEnter, 0},
      {"{ESC}", 27, kScanEsc, 0},
      {"{TAB}", 9, kScanTab, 0},
      {"{BS}", 8, kScanBackspace, 0},
      {"{F1}", 0, kScanF1, 0},
      {"{F10}", 0, 0x44, 0},
      {"{F12}", 0, kScanF12, 0},
      {"{UP}", 0, kScanUp, 0},
      {"{left}", 0, kScanLeft, 0},
      {"{HOME}", 0, kScanHome, 0},
      {"{DEL}", 0, kScanDelete, 0},
      {"{PGDN}", 0, kScanPageDown, 0},
      {"{KP+}", '+', kScanKeypadPlus, 0},
      {"{ALT+KP+}", 0, kScanKeypadPlus, kShiftBitAlt},
      {"{CTRL+C}", 3, 0x2E, kShiftBitCtrl},
      {"{ALT+x}", 0, 0x2D, kShiftBitAlt},
      {"{SHIFT+F1}", 0, kScanF1, kShiftBitShift},
      {"{{", '{', 0x1A, kShiftBitShift},
  };
  for (const KeyRow& r : rows) {
    SCOPED_TRACE(r.text);
    std::string bytes;
    KeyTextError error;
    ASSERT_TRUE(KeyTextBytes(r.text, &bytes, &error)) << error.message;
    KeyDecoder decoder;
    ConfigureKeyDecoder(decoder, "xterm");
    KeyEvent keys[16];
    std::size_t n = DecodeKeys(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               bytes.size(), keys, 16);
    n += FlushKeys(decoder, keys + n, 16 - n);
    ASSERT_EQ(n, 1U);
    EXPECT_EQ(keys[0].ascii, r.ascii);
    EXPECT_EQ(keys[0].scan, r.scan);
    EXPECT_EQ(keys[0].shift, r.shift);
  }
}

TEST(KeyTextTest, FaultsNameTheirLine) {
  struct Row {
    const char* text;
    int line;
    const char* message;
  };
  const Row rows[] = {
      {"abc\n{NOPE}\n", 2, "unknown key {NOPE}"},
      {"\n\n{F1\n}", 3, "'{' without its '}' (write {{ for a '{')"},
      {"{}", 1, "{} names no key"},
      {"x\r\n{CTRL+1}", 2, "Ctrl goes only with a letter in {CTRL+1}"},
      {"{CTRL+ENTER}", 1, "the key {CTRL+ENTER} cannot be typed with those modifiers"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string bytes;
    KeyTextError error;
    EXPECT_FALSE(KeyTextBytes(r.text, &bytes, &error));
    EXPECT_EQ(error.line, r.line);
    EXPECT_EQ(error.message, r.message);
  }
}

TEST(UnifiedDiffTest, EqualTextsGiveNothingAndAChangeShowsInContext) {
  EXPECT_EQ(UnifiedDiff("a\nb\n", "a\nb\n", "x", "y"), "");
  EXPECT_EQ(UnifiedDiff("1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\nfive\n6\n7\n8\n", "old", "new"),
            "--- old\n+++ new\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n");
  EXPECT_EQ(UnifiedDiff("a\n", "a", "old", "new"),
            "--- old\n+++ new\n@@ -1 +1 @@\n-a\n+a\n\\ No newline at end of file\n");
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// What the hunks say, applied to the old text: the new one.
std::string Apply(const std::string& from, const std::string& diff) {
  std::vector<std::string> old_lines;
  for (std::size_t start = 0; start < from.size();) {
    const std::size_t end = from.find('\n', start);
    old_lines.push_back(from.substr(start, end == std::string::npos ? end : end + 1 - start));
    start = end == std::string::npos ? from.size() : end + 1;
  }
  std::string out;
  std::size_t next = 0;  // the next old line not yet copied
  std::size_t pos = diff.find("\n@@");
  while (pos != std::string::npos) {
    std::size_t line_start = pos + 1;
    const int first = std::atoi(diff.c_str() + line_start + 4);
    const std::size_t hunk_start = first == 0 ? 0 : static_cast<std::size_t>(first - 1);
    for (; next < hunk_start && next < old_lines.size(); ++next) out += old_lines[next];
    line_start = diff.find('\n', line_start) + 1;
    while (line_start < diff.size() && diff.compare(line_start, 2, "@@") != 0) {
      const std::size_t end = diff.find('\n', line_start);
      std::string text = diff.substr(line_start + 1, end - line_start);
      const char mark = diff[line_start];
      line_start = end + 1;
      if (diff.compare(line_start, 2, "\\ ") == 0) {
        text.pop_back();  // no line end after this one
        line_start = diff.find('\n', line_start) + 1;
      }
      if (mark != '+') ++next;
      if (mark != '-') out += text;
    }
    pos = line_start < diff.size() ? line_start - 1 : std::string::npos;
  }
  for (; next < old_lines.size(); ++next) out += old_lines[next];
  return out;
}

int ChangedLines(const std::string& diff) {
  int n = 0;
  for (std::size_t at = 0; at < diff.size(); at = diff.find('\n', at) + 1) {
    if ((diff[at] == '+' || diff[at] == '-') && diff.compare(at, 4, "+++ ") != 0 &&
        diff.compare(at, 4, "--- ") != 0) {
      ++n;
    }
    if (diff.find('\n', at) == std::string::npos) break;
  }
  return n;
}

// On random texts of a few lines from a small alphabet (lines repeat, so
// there are many ways to line them up): the hunks turn the old text into
// the new one, and change no more lines than diff(1) does.
TEST(UnifiedDiffTest, HunksMakeTheNewTextWithNoMoreChangesThanDiffU) {
  if (std::system("diff --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "diff(1) not installed";
  char dir_template[] = "/tmp/vorna-diff-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  std::mt19937 rng(7);
  const auto text = [&rng] {
    std::string t;
    const int lines = static_cast<int>(rng() % 14);
    for (int i = 0; i < lines; ++i) t += std::string(1, static_cast<char>('a' + rng() % 4)) + "\n";
    if (rng() % 5 == 0) t += "tail";
    return t;
  };
  for (int round = 0; round < 12; ++round) {
    const std::string a = text();
    const std::string b = text();
    std::string trace = "from:\n" + a;
    trace += "\nto:\n";
    trace += b;
    SCOPED_TRACE(trace);
    for (const auto& [name, content] : {std::pair{"/a", a}, std::pair{"/b", b}}) {
      FILE* f = std::fopen((dir + name).c_str(), "wb");
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
    std::string command = "diff -u " + dir;
    command += "/a " + dir;
    command += "/b";
    const std::string theirs = Shell(command);
    const std::string ours = UnifiedDiff(a, b, "a", "b");
    EXPECT_EQ(ours.empty(), a == b);
    EXPECT_EQ(Apply(a, ours), b) << ours;
    EXPECT_LE(ChangedLines(ours), ChangedLines(theirs)) << ours << theirs;
  }
  std::remove((dir + "/a").c_str());
  std::remove((dir + "/b").c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace vorna::tools
