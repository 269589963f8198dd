// Graphics statements end to end: statement lists run by `vorna run` on a
// machine image of the test's own, the screen saved by `vorna screen --png`,
// and both compared with what the image holds afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/png.h"
#include "platform/pc/machine.h"
#include "tests/graphics/png_reader.h"
#include "tests/support/machine_fixture.h"

namespace vorna::graphics {
namespace {

using testing::MachineTest;
using testing::ProgramResult;
using testing::ReadPng;
using testing::RgbPicture;
using testing::RunBuiltProgram;

class GraphicsProgramTest : public MachineTest {
 protected:
  std::string ImagePath() const { return dir() + "/machine.img"; }

  // Runs the statements with `vorna run`, stdin empty, on this test's image.
  ProgramResult Run(const std::vector<std::string>& statements) {
    std::string list;
    for (const std::string& s : statements) list += s + "\n";
    WriteFile("program.bas", list);
    return RunBuiltProgram("vorna", {"run", dir() + "/program.bas"}, "", dir(),
                           {"VORNA_MACHINE=" + ImagePath()});
  }

  // Maps the image afresh, as another process sees it after the program.
  void Reattach() {
    pc::Detach();
    std::string error;
    ASSERT_TRUE(pc::Attach(ImagePath(), &error)) << error;
  }
};

constexpr int kTextColumn = 10;
constexpr int kTextRow = 20;
constexpr char kText[] = "Vorna 1.0";
constexpr int kTextColour = 10;  // set by INK in text mode; INK in graphics mode leaves it
constexpr int kPaper = 1;

TEST_F(GraphicsProgramTest, DrawnPictureAndPrintedTextReachThePng) {
  const ProgramResult run = Run({
      "INK 10",
      "SCREEN 11",
      "PAPER 1",
      "CLS",
      "INK 14",
      "LINE 10 , 10 , 100 , 10",
      "RECTANGLE 20 , 20 , 200 , 120",
      "INK RED",
      "CIRCLE 320 , 240 , 50",
      "INK WHITE",
      "POINT 5 , 5",
      "PIXEL 7 , 5",
      "GOTOXY 10 , 20",
      std::string("PRINT \"") + kText + "\"",
  });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const ProgramResult save = RunBuiltProgram("vorna", {"screen", "--png", dir() + "/out.png"}, "",
                                             dir(), {"VORNA_MACHINE=" + ImagePath()});
  ASSERT_EQ(save.status, 0) << save.err;

  Reattach();
  const pc::Image& img = pc::image();
  ASSERT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeGraphics);
  const std::vector<std::uint8_t> frame(img.frame, img.frame + sizeof img.frame);
  std::uint8_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = img.palette[i];

  RgbPicture picture;
  std::string error;
  ASSERT_TRUE(ReadPng(dir() + "/out.png", &picture, &error)) << error;
  ASSERT_EQ(picture.width, pc::kGraphicsWidth);
  ASSERT_EQ(picture.height, pc::kGraphicsHeight);
  for (int y = 0; y < pc::kGraphicsHeight; ++y) {
    for (int x = 0; x < pc::kGraphicsWidth; ++x) {
      ASSERT_TRUE(picture.At(x, y) == kVgaColours[palette[frame[y * pc::kGraphicsWidth + x]]])
          << x << "," << y;
    }
  }

  // The statements drew what they say, in the colours the program chose.
  struct Spot {
    const char* what;
    int x, y;
    int colour;
  };
  const Spot spots[] = {
      {"paper", 600, 400, kPaper},
      {"line start", 10, 10, 14},
      {"line end", 100, 10, 14},
      {"past the line", 101, 10, kPaper},
      {"rectangle corner", 200, 120, 14},
      {"rectangle inside", 110, 70, kPaper},
      {"circle top", 320, 190, 4},
      {"circle right", 370, 240, 4},
      {"circle centre", 320, 240, kPaper},
      {"point", 5, 5, 15},
      {"pixel", 7, 5, 15},
      {"between them", 6, 5, kPaper},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.what);
    EXPECT_TRUE(picture.At(s.x, s.y) == kVgaColours[s.colour]);
  }

  // The printed text: the same cells drawn by the video BIOS on a scratch
  // machine with the same background.
  pc::Detach();
  ASSERT_TRUE(pc::Attach(dir() + "/scratch.img", &error)) << error;
  pc::PowerOn();
  State() = GraphState{};
  RegisterBgiDriver();
  InitGraph(kVga, kVgaHigh, "");
  SetBkColor(kPaper);
  ClearDevice();
  const int length = static_cast<int>(sizeof kText - 1);
  for (int i = 0; i < length; ++i) {
    DrawTextCell(kTextColumn + i, kTextRow, static_cast<std::uint8_t>(kText[i]), kTextColour);
  }
  const pc::Image& scratch = pc::image();
  int glyph_pixels = 0;
  for (int y = (kTextRow - 1) * 16; y < kTextRow * 16; ++y) {
    for (int x = (kTextColumn - 1) * 8; x < (kTextColumn - 1 + length) * 8; ++x) {
      const std::uint8_t want = scratch.frame[y * pc::kGraphicsWidth + x];
      glyph_pixels += want != 0 ? 1 : 0;
      ASSERT_TRUE(picture.At(x, y) == kVgaColours[scratch.palette[want]]) << x << "," << y;
    }
  }
  EXPECT_GT(glyph_pixels, 8 * length);
}

// Each SCREEN 11 starts the graphics library again; leaving graphics mode
// must give back what it took, or a long program runs out of room.
TEST_F(GraphicsProgramTest, ThousandSwitchesBetweenGraphicsAndTextMode) {
  std::vector<std::string> statements;
  for (int i = 0; i < 1000; ++i) {
    statements.push_back("SCREEN 11");
    statements.push_back("SCREEN 3");
  }
  statements.push_back("PRINT \"done\"");
  const ProgramResult run = Run(statements);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Reattach();
  EXPECT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeText);
  EXPECT_EQ(Row(1), "done");
}

}  // namespace
}  // namespace vorna::graphics
