// The graphics statements: SCREEN between text and graphics, and LINE,
// RECTANGLE, CIRCLE, POINT/PIXEL drawing in the ink colour.
#include "platform/graphics/graphics.h"

#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

class GraphicsStatementsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    graphics::RegisterBgiDriver();
  }
  static int Pixel(int x, int y) { return pc::image().frame[y * pc::kGraphicsWidth + x]; }
  static int CountSet() {
    int n = 0;
    for (std::uint8_t p : pc::image().frame) n += p != 0 ? 1 : 0;
    return n;
  }
};

TEST_F(GraphicsStatementsTest, ScreenSwitchesModesByPredefinedNames) {
  Exec("SCREEN VGAHI");
  EXPECT_EQ(State().console.display_mode, 0);
  EXPECT_TRUE(graphics::GraphicsActive());
  Exec("SCREEN TEXT");
  EXPECT_EQ(State().console.display_mode, 1);
  Exec("SCREEN 5");  // any other mode: nothing
  EXPECT_EQ(State().console.display_mode, 1);
  EXPECT_FALSE(Failed());
}

TEST_F(GraphicsStatementsTest, TextModeDrawsNothing) {
  Exec("LINE 0 , 0 , 639 , 479");
  Exec("CIRCLE 100 , 100 , 50");
  EXPECT_EQ(CountSet(), 0);
  EXPECT_EQ(State().console.display_mode, 1);
}

TEST_F(GraphicsStatementsTest, LineInInkColour) {
  Exec("SCREEN 11");
  Exec("INK 14");
  Exec("LINE 10 , 10 , 100 , 10");
  int on_row = 0;
  for (int x = 0; x < pc::kGraphicsWidth; ++x) on_row += Pixel(x, 10) == 14 ? 1 : 0;
  EXPECT_EQ(on_row, 91);
  EXPECT_EQ(CountSet(), 91);
}

TEST_F(GraphicsStatementsTest, PointAndPixelSetOnePixel) {
  Exec("SCREEN 11 : INK WHITE");
  Exec("POINT 5 , 5");
  EXPECT_EQ(Pixel(5, 5), 15);
  EXPECT_EQ(CountSet(), 1);
  Exec("PIXEL 7 , 8");
  EXPECT_EQ(Pixel(7, 8), 15);
  EXPECT_EQ(CountSet(), 2);
}

TEST_F(GraphicsStatementsTest, RectangleAndCircleOutlines) {
  Exec("SCREEN 11 : INK 4");
  Exec("LET X = 20");
  Exec("RECTANGLE X , 20 , 30 , 30");
  EXPECT_EQ(Pixel(20, 25), 4);
  EXPECT_EQ(Pixel(30, 25), 4);
  EXPECT_EQ(Pixel(25, 25), 0);
  Exec("CIRCLE 100 , 100 , 10");
  EXPECT_EQ(Pixel(110, 100), 4);
  EXPECT_EQ(Pixel(100, 100), 0);
}

TEST_F(GraphicsStatementsTest, PaperAndClsInGraphicsMode) {
  Exec("SCREEN 11");
  Exec("PAPER 1");
  Exec("CLS");
  EXPECT_EQ(pc::image().palette[0], 1);
}

// Graphics mode keeps the text screen's 25 rows: GOTOXY past them is
// ignored, and the line end of a PRINT on row 25 scrolls the picture up by
// one text row (16 pixels).
TEST_F(GraphicsStatementsTest, TextRowsInGraphicsModeStopAtTwentyFive) {
  Exec("SCREEN 11 : INK 4");
  Exec("POINT 3 , 16");
  Exec("GOTOXY 1 , 10");
  Exec("GOTOXY 1 , 26");
  EXPECT_EQ(console::WhereY(), 10);
  Exec("GOTOXY 40 , 25");
  Exec("PRINT \"\"");
  EXPECT_EQ(console::WhereY(), 25);
  EXPECT_EQ(Pixel(3, 0), 4);
  EXPECT_EQ(Pixel(3, 16), 0);
}

TEST_F(GraphicsStatementsTest, ModeChangeLosesTheDrawing) {
  Exec("SCREEN 11 : INK 2");
  Exec("LINE 0 , 0 , 50 , 50");
  EXPECT_GT(CountSet(), 0);
  Exec("SCREEN 3");
  Exec("SCREEN 11");
  EXPECT_EQ(CountSet(), 0);
}

}  // namespace
}  // namespace vorna::runtime
