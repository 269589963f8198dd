// Test support for the graphics library: a fresh machine and library state,
// graphics started as the SCREEN statement starts it, and pixel queries.
#pragma once

#include <cstdint>

#include "platform/graphics/graphics.h"
#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna::testing {

class GraphicsTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    graphics::State() = graphics::GraphState{};
    graphics::RegisterBgiDriver();
  }

  // InitGraph and the settings that follow it at every graphics start.
  static void StartGraphics(int paper = 0, int ink = 7) {
    graphics::InitGraph(graphics::kVga, graphics::kVgaHigh, "");
    graphics::SetTextStyle(0, 0, 1);
    graphics::SetBkColor(paper);
    graphics::ClearDevice();
    graphics::SetColor(ink);
  }

  static std::uint8_t Pixel(int x, int y) { return pc::image().frame[y * pc::kGraphicsWidth + x]; }
  // Pixels that differ from palette index 0.
  static int DrawnPixels() {
    int n = 0;
    for (std::uint8_t p : pc::image().frame) n += p != 0 ? 1 : 0;
    return n;
  }
};

}  // namespace vorna::testing
