// The filter between SHELL's child and the teletype, over a table of what
// terminal programs write.
#include "platform/console/child_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorna::console {
namespace {

struct Case {
  const char* label;
  std::vector<std::string> reads;  // the bytes as the child's writes cut them
  std::string want;
};

TEST(ChildOutputTest, TextControlsEscapesAndCharacters) {
  const Case cases[] = {
      {"plain text and line ends", {"ab\r\ncd\n"}, "ab\r\ncd\n"},
      {"backspace, bell and tab kept", {"a\bb\a\tc"}, "a\bb\a\tc"},
      {"other controls and DEL dropped",
       {"a\x01\x0e\x7f"
        "b"},
       "ab"},
      {"colours consumed", {"\x1b[1;31mred\x1b[0m"}, "red"},
      {"cursor moves and modes consumed", {"\x1b[2J\x1b[H\x1b[?25lx"}, "x"},
      {"title up to BEL", {"\x1b]0;title\x07x"}, "x"},
      {"title up to ESC backslash", {"\x1b]2;t\x1b\\x"}, "x"},
      {"charset selection",
       {"\x1b(Bx\x1b"
        "7y"},
       "xy"},
      {"sequence cut between reads", {"\x1b[3", "1mx"}, "x"},
      {"CAN ends a sequence", {"\x1b[3\x18x"}, "x"},
      {"accented letter", {"caf\xc3\xa9"}, "caf\x82"},
      {"box drawing", {"\xe2\x94\x80\xe2\x94\x82"}, "\xc4\xb3"},
      {"character cut between reads", {"\xc3", "\xa9"}, "\x82"},
      {"no glyph on the PC", {"\xe2\x82\xac"}, "?"},
      {"not UTF-8: code page 437 bytes", {"\xe9x"}, "\xe9x"},
      {"cut sequence ended by a plain byte", {"\xe2\x94x"}, "\xe2\x94x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChildOutputFilter f;
    std::string out;
    for (const std::string& r : c.reads) FilterChildOutput(f, r, out);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
}  // namespace vorna::console
