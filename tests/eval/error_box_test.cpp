// The syntax report and the error box, in process (switch, file, restored
// screen, keys) and with a running program whose box is inspected while it
// waits for its key.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "eval/eval.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace vorna::eval {
namespace {

class ErrorBoxTest : public testing::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    Eval().error_box_enabled = false;
    // A screen worth restoring: every cell a different character and colour.
    std::uint8_t* t = pc::TextMemory();
    for (int i = 0; i < pc::kTextBytes; i += 2) {
      t[i] = static_cast<std::uint8_t>('A' + (i / 2) % 26);
      t[i + 1] = static_cast<std::uint8_t>((i / 2) % 127 + 1);
    }
  }
  void TearDown() override {
    Eval().error_box_enabled = false;
    MachineTest::TearDown();
  }
  std::string Screen() const {
    return std::string(reinterpret_cast<const char*>(pc::TextMemory()), pc::kTextBytes);
  }
  // Characters of row `row` from `column`, `count` of them.
  std::string Cells(int column, int row, int count) const {
    std::string s;
    for (int c = column; c < column + count; ++c) s += static_cast<char>(CharAt(c, row));
    return s;
  }
};

TEST(SyntaxErrorMessage, TenCharactersAroundTheFault) {
  struct Row {
    const char* text;
    int position;
    const char* message;
  };
  const Row rows[] = {
      {"2*X", 3, "2*X error."},
      {"ABCDEFGHIJKLMNOP", 1, "ABCDEFGHIJ error."},
      {"ABCDEFGHIJKLMNOP", 2, "ABCDEFGHIJ error."},
      {"ABCDEFGHIJKLMNOP", 8, "CDEFGHIJKL error."},
      {"ABCDEFGHIJKLMNOP", 17, "LMNOP error."},
      {"2*", 3, "2* error."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(SyntaxErrorMessage(Text255(r.text), r.position).str(), r.message);
  }
}

TEST_F(ErrorBoxTest, ReportEndsTheScanAndClearsTheFlag) {
  Eval().expression_ok = true;
  const Text255 t("1+?+2");
  int p = 3;
  ReportSyntaxError(t, p);
  EXPECT_EQ(p, 6);
  EXPECT_FALSE(Eval().expression_ok);
}

TEST_F(ErrorBoxTest, OffLeavesScreenFilesAndKeysAlone) {
  const std::string before = Screen();
  PushKeys("k");
  EXPECT_EQ(EvaluateNumeric(Text255("2*X")).value, 2);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(ReadFile(kScreenSaveFile), "");
  EXPECT_EQ(console::ReadKey(), 'k');
}

TEST_F(ErrorBoxTest, OnSavesTheScreenWaitsForAKeyPerReportAndRestores) {
  Eval().error_box_enabled = true;
  const std::string before = Screen();
  PushKeys("abc");
  // Two reports: the X in the function pass, the "*" without an operand.
  EXPECT_EQ(EvaluateNumeric(Text255("2*X")).value, 2);
  EXPECT_EQ(console::ReadKey(), 'c');
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(ReadFile(kScreenSaveFile), before);
  EXPECT_EQ(console::WhereX(), 23);
  EXPECT_EQ(console::WhereY(), 13);
  EXPECT_EQ(console::TextAttr(), 0x7E);  // yellow on light grey stays
}

TEST_F(ErrorBoxTest, MissingBracketsGoesToTheBoxWithoutClearingTheFlag) {
  Eval().error_box_enabled = true;
  PushKeys("ab");
  EvaluateNumeric(Text255("(1<2)"));  // both halves fail the bracket check
  EXPECT_TRUE(Eval().expression_ok);
  EXPECT_FALSE(console::KeyPressed());
  PushKeys("z");
  EvaluateNumeric(Text255("(1+2"));
  EXPECT_FALSE(console::KeyPressed());
}

TEST_F(ErrorBoxTest, WriteDirectStoresWithoutMovingTheCursorAndScrollsMemory) {
  console::SetTextAttr(0x1F);
  console::GotoXY(79, 25);
  WriteDirect(Text255("xyz"));
  EXPECT_EQ(console::WhereX(), 79);
  EXPECT_EQ(console::WhereY(), 25);
  // x, y at the end of the old bottom row moved up with it; z then went to
  // (1, 25) after the move, and the bottom row kept its other contents.
  EXPECT_EQ(CharAt(79, 24), 'x');
  EXPECT_EQ(CharAt(80, 24), 'y');
  EXPECT_EQ(AttrAt(80, 24), 0x1F);
  EXPECT_EQ(CharAt(1, 25), 'z');
  EXPECT_EQ(AttrAt(1, 25), 0x1F);
  EXPECT_EQ(CharAt(79, 25), 'x');
}

// ---- The box as a person sees it, in a running program ----------------------

TEST_F(ErrorBoxTest, BoxStandsAtItsPlaceWhileTheProgramWaits) {
  const std::string before = Screen();
  testing::Child child = testing::Spawn("eval_arg", {"--box", "2*X"});
  ASSERT_GT(child.pid, 0);
  const std::string first = "2*X error.";
  ASSERT_TRUE(testing::WaitUntil([&] { return Cells(23, 13, 10) == first; }, 20000)) << Row(13);
  // Frame.
  EXPECT_EQ(CharAt(16, 6), 218);
  EXPECT_EQ(CharAt(67, 6), 191);
  EXPECT_EQ(CharAt(16, 16), 192);
  EXPECT_EQ(CharAt(67, 16), 217);
  for (int c = 17; c <= 66; ++c) {
    EXPECT_EQ(CharAt(c, 6), 196);
    EXPECT_EQ(CharAt(c, 16), 196);
  }
  for (int r = 7; r <= 15; ++r) {
    EXPECT_EQ(CharAt(16, r), 179);
    EXPECT_EQ(CharAt(67, r), 179);
    EXPECT_EQ(AttrAt(16, r), 0x70);
  }
  EXPECT_EQ(AttrAt(16, 6), 0x70);
  EXPECT_EQ(AttrAt(40, 16), 0x70);
  // Inside, title and message.
  EXPECT_EQ(Cells(17, 8, 50), std::string(50, ' '));
  EXPECT_EQ(AttrAt(66, 15), 0x70);
  const std::string title = "E R R O R LOG-; error at line 0 ...";
  EXPECT_EQ(Cells(21, 11, static_cast<int>(title.size())), title);
  EXPECT_EQ(AttrAt(21, 11), 0x70);
  EXPECT_EQ(Cells(17, 11, 4), "    ");
  EXPECT_EQ(AttrAt(23, 13), 0x7E);
  EXPECT_EQ(Cells(33, 13, 5), "     ");
  // Outside the box nothing changed.
  EXPECT_EQ(Screen().substr(0, 160 * 5), before.substr(0, 160 * 5));
  EXPECT_EQ(ReadFile(kScreenSaveFile), before);

  ASSERT_EQ(write(child.keys_fd, "x", 1), 1);
  ASSERT_TRUE(testing::WaitUntil([&] { return Cells(23, 13, 9) == "2* error."; }, 20000))
      << Row(13);
  ASSERT_EQ(write(child.keys_fd, "y", 1), 1);
  EXPECT_EQ(testing::Finish(child), 0);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(ReadFile(kScreenSaveFile).size(), 4000u);
}

}  // namespace
}  // namespace vorna::eval
