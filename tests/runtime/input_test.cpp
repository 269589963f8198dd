// INPUT and the line editor EditLine: the key table, the field width and
// the naming rules of INPUT.
#include <vector>

#include "platform/console/console.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

class InputTest : public RuntimeTest {
 protected:
  // The executor polls the keyboard before the word INPUT and takes a
  // waiting key: a spare key goes first.
  void TypeInto(const std::string& statement, const std::string& keys) {
    PushKeys("#" + keys);
    Exec(statement);
  }
};

constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDel = 0x53;
constexpr std::uint8_t kF1 = 0x3B;

// One key: a character, or an extended key (ascii 0) with its scan code.
struct Key {
  char ascii = 0;
  std::uint8_t scan = 0;
};
Key Ext(std::uint8_t scan) { return Key{0, scan}; }

struct EditCase {
  const char* name;
  std::string typed;
  std::vector<Key> then;  // keys after the typed characters (Enter is added)
  int width = 20;
  std::string result;
};

TEST_F(InputTest, EditLineKeyTable) {
  const EditCase cases[] = {
      {"plain", "abc", {}, 20, "abc"},
      {"untouched field", "", {}, 20, ""},
      {"home inserts at the front", "ABC", {Ext(kHome), Key{'X'}}, 20, "XABC"},
      {"backspace left of the marker", "ABC", {Ext(kLeft), Ext(kLeft), Key{8}}, 20, "BC"},
      {"del under the marker", "ABC", {Ext(kLeft), Ext(kLeft), Ext(kDel)}, 20, "AC"},
      {"backspace at position 0", "ABC", {Ext(kHome), Key{8}}, 20, "ABC"},
      {"end behind the last character", "ABC", {Ext(kHome), Ext(kEnd), Key{'D'}}, 20, "ABCD"},
      {"leading blanks stay", "  ab  ", {}, 20, "  ab"},
      {"right stops at the last column",
       "",
       {Ext(kRight), Ext(kRight), Ext(kRight), Key{'X'}},
       3,
       " X"},
      {"width 5", "ABCDEF", {}, 5, "ABCFED"},
      {"width 0", "AB", {}, 0, "BA"},
      {"unassigned extended key", "ab", {Ext(kF1)}, 20, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PushKeys(c.typed);
    for (const Key& k : c.then) {
      if (k.ascii == 0) {
        PushExtended(k.scan);
      } else {
        PushKeys(std::string(1, k.ascii));
      }
    }
    PushKeys("\r");
    Text255 text;
    EditLine(10, 5, text, c.width);
    EXPECT_EQ(text.str(), c.result);
  }
}

TEST_F(InputTest, EscapeEndsLikeEnter) {
  PushKeys("abc\x1b");
  Text255 text;
  EditLine(1, 1, text, 20);
  EXPECT_EQ(text.str(), "abc");
  EXPECT_EQ(State().edit_escape, 1);
}

TEST_F(InputTest, UnassignedExtendedKeyShowsAtTheTopLeft) {
  PushExtended(kF1);
  PushKeys("\r");
  Text255 text;
  EditLine(10, 5, text, 20);
  EXPECT_EQ(CharAt(1, 1), ';');
}

TEST_F(InputTest, FieldInPaperAndInk) {
  Exec("PAPER 1 : INK 14");
  PushKeys("hi\r");
  Text255 text;
  EditLine(10, 5, text, 5);
  EXPECT_EQ(Row(5), "         hi");
  EXPECT_EQ(AttrAt(10, 5), 0x1E);
  EXPECT_EQ(AttrAt(14, 5), 0x1E);  // the whole field
}

TEST_F(InputTest, InputStoresTextAndNumbers) {
  TypeInto("INPUT \"Name\", N$", "abc\r");
  EXPECT_EQ(Var("N$"), "ABC");
  EXPECT_EQ(Row(1), "Name abc");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 2);
  TypeInto("INPUT \"Name\", N$", "\"abc\"\r");
  EXPECT_EQ(Var("N$"), "abc");
  TypeInto("INPUT X", "2*3\r");
  EXPECT_EQ(Var("X"), Number(6));
}

TEST_F(InputTest, InputNameRules) {
  TypeInto("INPUT \"Name\" N$", "1\r");  // no comma: everything is the name
  EXPECT_EQ(Var("\"Name\"N$"), "1");
  TypeInto("INPUT \"a,b\", N$", "2\r");  // the first comma lies inside the prompt
  EXPECT_EQ(Var("B\",N$"), "2");
  Exec("DIM A[3]");
  Exec("LET I = 2");
  TypeInto("INPUT A[I]", "7\r");
  EXPECT_EQ(Var("A[2]"), Number(7));
}

TEST_F(InputTest, InputOnTheLastRowDoesNotScroll) {
  Exec("PRINT 1");
  Exec("GOTOXY 1 , 25");
  TypeInto("INPUT X", "12\r");
  EXPECT_EQ(console::WhereY(), 25);
  EXPECT_EQ(console::WhereX(), 3);
  EXPECT_EQ(Row(1), "      1");
  EXPECT_EQ(Row(25), "12");
}

TEST_F(InputTest, InputInColumn80HasWidth0) {
  Exec("GOTOXY 80 , 3");
  TypeInto("INPUT X$", "AB\r");
  EXPECT_EQ(Var("X$"), "BA");
}

}  // namespace
}  // namespace vorna::runtime
