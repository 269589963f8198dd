// Host presenter and key decoder: bytes sent per frame and time per frame.
// Figures are reported as counters (bytes), never asserted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "platform/host/keys.h"
#include "platform/host/paint.h"

namespace {

using vorna::host::ColourMode;
using vorna::host::kPaintCapacity;
using vorna::host::kTextBytes;
using vorna::host::PaintState;
using vorna::host::PaintText;
using vorna::host::TerminalShape;

char g_out[kPaintCapacity];

std::uint32_t g_seed = 1;
std::uint32_t Next() {
  g_seed = g_seed * 1103515245u + 12345u;
  return g_seed >> 8;
}

// Text in words of a few colours, as a program's screen looks: letters in
// runs of one attribute, 2 to 12 cells long.
void MixedScreen(std::uint8_t* text) {
  std::size_t i = 0;
  while (i < kTextBytes) {
    const auto attr = static_cast<std::uint8_t>(Next() & 0x7F);
    const std::size_t run = 2 + Next() % 11;
    for (std::size_t k = 0; k < run && i < kTextBytes; ++k, i += 2) {
      text[i] = static_cast<std::uint8_t>(Next() % 5 == 0 ? ' ' : 'a' + Next() % 26);
      text[i + 1] = attr;
    }
  }
}

TerminalShape Shape(ColourMode mode) { return TerminalShape{80, 25, mode, true}; }

void BM_FullRepaintMixedColours(benchmark::State& state) {
  const auto mode = static_cast<ColourMode>(state.range(0));
  std::uint8_t text[kTextBytes];
  MixedScreen(text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    PaintState paint;
    bytes = PaintText(paint, Shape(mode), text, 1, 1, true, g_out, sizeof g_out);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRepaintMixedColours)->Arg(0)->Arg(1)->ArgName("truecolour");

// The worst case: every cell in new colours and blinking by turns.
void BM_FullRepaintEveryCellNewColours(benchmark::State& state) {
  const auto mode = static_cast<ColourMode>(state.range(0));
  std::uint8_t text[kTextBytes];
  for (std::size_t i = 0; i < kTextBytes; i += 2) {
    text[i] = static_cast<std::uint8_t>(Next());
    text[i + 1] = static_cast<std::uint8_t>(i / 2 * 37);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    PaintState paint;
    bytes = PaintText(paint, Shape(mode), text, 1, 1, true, g_out, sizeof g_out);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRepaintEveryCellNewColours)->Arg(0)->Arg(1)->ArgName("truecolour");

// One cell changes somewhere on a mixed screen, the cursor stays put: the
// bytes of a frame (mean over many cells), with its character only, and with
// character and colours.
void BM_OneCellChange(benchmark::State& state) {
  const bool new_colours = state.range(0) != 0;
  const auto mode = static_cast<ColourMode>(state.range(1));
  std::uint8_t text[kTextBytes];
  MixedScreen(text);
  PaintState paint;
  const TerminalShape shape = Shape(mode);
  PaintText(paint, shape, text, 40, 12, true, g_out, sizeof g_out);
  std::size_t total = 0;
  std::size_t most = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    const std::size_t cell = Next() % 2000;
    text[cell * 2] = static_cast<std::uint8_t>('A' + Next() % 26);
    if (new_colours) text[cell * 2 + 1] = static_cast<std::uint8_t>(text[cell * 2 + 1] ^ 0x13);
    const std::size_t n = PaintText(paint, shape, text, 40, 12, true, g_out, sizeof g_out);
    total += n;
    most = n > most ? n : most;
    ++frames;
  }
  state.counters["bytes_mean"] = static_cast<double>(total) / static_cast<double>(frames);
  state.counters["bytes_max"] = static_cast<double>(most);
}
BENCHMARK(BM_OneCellChange)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"new_colours", "truecolour"});

// A program typing: the character goes where the cursor is, the cursor
// moves on.
void BM_TypingACharacter(benchmark::State& state) {
  std::uint8_t text[kTextBytes];
  MixedScreen(text);
  PaintState paint;
  const TerminalShape shape = Shape(ColourMode::kTrueColour);
  int column = 1;
  PaintText(paint, shape, text, column, 10, true, g_out, sizeof g_out);
  std::size_t total = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    const std::size_t i = static_cast<std::size_t>((10 - 1) * 80 + column - 1) * 2;
    text[i] = static_cast<std::uint8_t>('a' + frames % 26);
    text[i + 1] = 0x1E;
    column = column % 79 + 1;
    total += PaintText(paint, shape, text, column, 10, true, g_out, sizeof g_out);
    ++frames;
  }
  state.counters["bytes_mean"] = static_cast<double>(total) / static_cast<double>(frames);
}
BENCHMARK(BM_TypingACharacter);

// The work of a frame when nothing changed (the common case at every wait).
void BM_UnchangedFrame(benchmark::State& state) {
  std::uint8_t text[kTextBytes];
  MixedScreen(text);
  PaintState paint;
  const TerminalShape shape = Shape(ColourMode::kTrueColour);
  PaintText(paint, shape, text, 40, 12, true, g_out, sizeof g_out);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PaintText(paint, shape, text, 40, 12, true, g_out, sizeof g_out));
  }
}
BENCHMARK(BM_UnchangedFrame);

// Decoding typed text mixed with escape sequences.
void BM_DecodeKeys(benchmark::State& state) {
  static const char kInput[] =
      "hello world\x1b[A\x1b[B\x1b\x1bOk\x1b[57413;3u\x1b[15~\x1bx\r\x7f\xe2\x96\x92";
  vorna::host::KeyEvent out[128];
  for (auto _ : state) {
    vorna::host::KeyDecoder d;
    benchmark::DoNotOptimize(vorna::host::DecodeKeys(
        d, reinterpret_cast<const std::uint8_t*>(kInput), sizeof kInput - 1, out, 128));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(sizeof kInput - 1));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace

BENCHMARK_MAIN();
