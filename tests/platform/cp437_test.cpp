// A row of text cells as UTF-8, the way the transcript writes it: code
// page 437 glyphs of one to three bytes, trailing blanks cut, nothing
// written past the room the header promises.
#include "platform/common/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorna {
namespace {

std::vector<std::uint8_t> Cells(const std::string& chars) {
  std::vector<std::uint8_t> cells;
  for (char c : chars) {
    cells.push_back(static_cast<std::uint8_t>(c));
    cells.push_back(0x07);
  }
  return cells;
}

// Blanks of both kinds, 20h and 00h, mixed.
std::string Blanks(int n) {
  std::string b;
  for (int i = 0; i < n; ++i) b += (i % 3 == 0) ? '\0' : ' ';
  return b;
}

std::string Encode(const std::vector<std::uint8_t>& cells, int columns) {
  // A guard past the promised room catches a write beyond it.
  std::string out(static_cast<std::size_t>(RowUtf8Bytes(columns)) + 8, '!');
  const int n = RowUtf8(cells.data(), columns, out.data());
  EXPECT_EQ(out.substr(static_cast<std::size_t>(RowUtf8Bytes(columns))), "!!!!!!!!");
  return out.substr(0, static_cast<std::size_t>(n));
}

TEST(RowUtf8, GlyphsOfEveryLengthAndTrailingBlanksCut) {
  struct Case {
    const char* name;
    std::string chars;
    int columns;
    std::string want;
  };
  const Case cases[] = {
      {"ascii", "Hello", 5, "Hello"},
      {"trailing blanks and 00h cut", std::string("ab  \0 \0", 7), 7, "ab"},
      {"inner 00h is a blank", std::string("a\0b", 3), 3, "a b"},
      {"two-byte glyphs", "\x82t\xE1", 3, "\xC3\xA9t\xC3\x9F"},
      {"three-byte glyphs", "\x01\xC4\xDB", 3, "\xE2\x98\xBA\xE2\x94\x80\xE2\x96\x88"},
      {"mixed lengths", "\xC4\x82x\xC4", 4, "\xE2\x94\x80\xC3\xA9x\xE2\x94\x80"},
      {"only the first columns", "abc\xC4", 2, "ab"},
      {"all blank", "    ", 4, ""},
      {"long blank tail of 20h and 00h", "ab" + std::string(40, ' ') + "\xFF" + Blanks(37), 80,
       "ab" + std::string(40, ' ') + "\xC2\xA0"},
      {"last column used", Blanks(79) + "z", 80, std::string(79, ' ') + "z"},
      {"whole row blank", Blanks(80), 80, ""},
      {"blocks of eight, then a glyph", "abcdefghijklmnop\xC4q", 18,
       "abcdefghijklmnop\xE2\x94\x80q"},
      {"a glyph inside the first block",
       "abc\x01"
       "defgh",
       9,
       "abc\xE2\x98\xBA"
       "defgh"},
      {"the edges of printable ASCII", " ~\x1F\x7F ~  ", 8, " ~\xE2\x96\xBC\xE2\x8C\x82 ~"},
      {"00h inside a block", std::string("abcd\0fgh", 8), 8, "abcd fgh"},
      {"a block of blanks past the text", "abcdefghij      ", 16, "abcdefghij"},
      {"columns not a whole number of blocks", "abcdefghijk", 11, "abcdefghijk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(Cells(c.chars), c.columns), c.want);
  }
}

TEST(RowUtf8, AFullRowOfThreeByteGlyphsFillsTheRoomExactly) {
  for (const std::uint8_t glyph : {std::uint8_t{0xC4}, std::uint8_t{0x01}}) {
    std::string row(80, static_cast<char>(glyph));
    std::string want;
    for (int i = 0; i < 80; ++i) want += Cp437Utf8(glyph);
    const std::string got = Encode(Cells(row), 80);
    EXPECT_EQ(got.size(), static_cast<std::size_t>(RowUtf8Bytes(80)));
    EXPECT_EQ(got, want);
  }
  // Short glyphs after long ones: the three-byte copies of the short ones
  // stay inside the room too.
  std::string row(79, static_cast<char>(0xC4));
  row += '\x82';
  const std::string got = Encode(Cells(row), 80);
  EXPECT_EQ(got.size(), 79u * 3 + 2);
  EXPECT_EQ(got.substr(got.size() - 2), "\xC3\xA9");
}

}  // namespace
}  // namespace vorna
