// Speed of the graphics library: random lines on the screen and saving the
// screen as a PNG picture.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/png.h"
#include "platform/graphics/raster.h"
#include "platform/graphics/text_cells.h"
#include "platform/host/render.h"
#include "platform/pc/machine.h"

namespace {

using namespace vorna;

// A machine image of its own in a temporary directory, in graphics mode.
struct BenchMachine {
  std::string dir;
  BenchMachine() {
    char tmpl[] = "/tmp/vorna-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::string error;
    if (!pc::Attach(dir + "/machine.img", &error)) std::abort();
    pc::PowerOn();
    graphics::RegisterBgiDriver();
    graphics::InitGraph(graphics::kVga, graphics::kVgaHigh, "");
  }
  ~BenchMachine() {
    pc::Detach();
    unlink((dir + "/machine.img").c_str());
    unlink((dir + "/screen.png").c_str());
    rmdir(dir.c_str());
  }
};

struct LineEnds {
  int x1, y1, x2, y2;
};

std::vector<LineEnds> RandomLines(int count) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> xs(0, pc::kGraphicsWidth - 1);
  std::uniform_int_distribution<int> ys(0, pc::kGraphicsHeight - 1);
  std::vector<LineEnds> lines(static_cast<std::size_t>(count));
  for (auto& l : lines) l = {xs(random), ys(random), xs(random), ys(random)};
  return lines;
}

// 10,000 random lines of up to 640 pixels through the library's Line.
void BM_TenThousandRandomLines(benchmark::State& state) {
  BenchMachine machine;
  const std::vector<LineEnds> lines = RandomLines(10000);
  int colour = 0;
  for (auto _ : state) {
    graphics::SetColor(++colour);
    for (const LineEnds& l : lines) graphics::Line(l.x1, l.y1, l.x2, l.y2);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TenThousandRandomLines)->Unit(benchmark::kMillisecond);

// Lines whose ends lie far outside the screen: the clipped part only.
void BM_TenThousandFarLines(benchmark::State& state) {
  BenchMachine machine;
  std::mt19937 random(2);
  std::uniform_int_distribution<int> far(-32768, 32767);
  std::vector<LineEnds> lines(10000);
  for (auto& l : lines) l = {far(random), far(random), far(random), far(random)};
  for (auto _ : state) {
    for (const LineEnds& l : lines) graphics::Line(l.x1, l.y1, l.x2, l.y2);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TenThousandFarLines)->Unit(benchmark::kMillisecond);

void BM_HundredCircles(benchmark::State& state) {
  BenchMachine machine;
  for (auto _ : state) {
    for (int r = 1; r <= 100; ++r) graphics::Circle(320, 240, r * 3);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HundredCircles)->Unit(benchmark::kMicrosecond);

// Saving a busy graphics screen (the random lines drawn) as a PNG.
void BM_SaveGraphicsScreenPng(benchmark::State& state) {
  BenchMachine machine;
  int colour = 0;
  for (const LineEnds& l : RandomLines(2000)) {
    graphics::SetColor(++colour);
    graphics::Line(l.x1, l.y1, l.x2, l.y2);
  }
  const std::string path = machine.dir + "/screen.png";
  std::string error;
  for (auto _ : state) {
    if (!graphics::WriteScreenPng(path, &error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_SaveGraphicsScreenPng)->Unit(benchmark::kMillisecond);

void BM_SaveTextScreenPng(benchmark::State& state) {
  BenchMachine machine;
  graphics::CloseGraph();
  std::uint8_t* text = pc::TextMemory();
  for (int i = 0; i < pc::kTextBytes; i += 2) {
    text[i] = static_cast<std::uint8_t>(33 + i % 90);
    text[i + 1] = static_cast<std::uint8_t>(i % 127);
  }
  const std::string path = machine.dir + "/screen.png";
  std::string error;
  for (auto _ : state) {
    if (!graphics::WriteScreenPng(path, &error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_SaveTextScreenPng)->Unit(benchmark::kMillisecond);

// Terminal pictures of a busy screen, as the presenter sends them.
void BM_RenderHalfBlocks(benchmark::State& state) {
  BenchMachine machine;
  int colour = 0;
  for (const LineEnds& l : RandomLines(2000)) {
    graphics::SetColor(++colour);
    graphics::Line(l.x1, l.y1, l.x2, l.y2);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        host::RenderHalfBlocks(pc::image().frame, pc::image().palette, 200, 60));
  }
}
BENCHMARK(BM_RenderHalfBlocks)->Unit(benchmark::kMillisecond);

// Reading the text cells back for a half-block frame: its cost beside the
// frame's own (BM_RenderHalfBlocks), on the same busy screen with a screen
// of text on it.
void BM_ReadTextCells(benchmark::State& state) {
  BenchMachine machine;
  int colour = 0;
  for (const LineEnds& l : RandomLines(2000)) {
    graphics::SetColor(++colour);
    graphics::Line(l.x1, l.y1, l.x2, l.y2);
  }
  for (int row = 1; row <= 25; row += 2) {
    for (int column = 1; column <= 80; ++column) {
      graphics::DrawTextCell(column, row, static_cast<std::uint8_t>('A' + column % 26), 14);
    }
  }
  std::string error;
  const graphics::Font* font = graphics::ConsoleFont(&error);
  if (font == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::uint8_t cells[graphics::kTextCellBytes];
  for (auto _ : state) {
    graphics::ReadTextCells(*font, pc::image().frame, cells);
    benchmark::DoNotOptimize(cells);
  }
}
BENCHMARK(BM_ReadTextCells)->Unit(benchmark::kMillisecond);

void BM_RenderSixel(benchmark::State& state) {
  BenchMachine machine;
  int colour = 0;
  for (const LineEnds& l : RandomLines(2000)) {
    graphics::SetColor(++colour);
    graphics::Line(l.x1, l.y1, l.x2, l.y2);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(host::RenderSixel(pc::image().frame, pc::image().palette));
  }
}
BENCHMARK(BM_RenderSixel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
