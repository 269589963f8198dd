// The graphics library over the machine's frame buffer: start and stop of
// mode 12h, the drawing calls with their failure handling, and the video
// BIOS text output of the graphics mode.
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/common/halt.h"
#include "platform/graphics/font.h"
#include "platform/graphics/raster.h"
#include "platform/pc/machine.h"

namespace vorna::graphics {
namespace {

constexpr int kMaxFont = 10;
constexpr int kGraphicsTextColumns = pc::kGraphicsWidth / kGlyphWidth;  // 80
constexpr int kGraphicsTextRows = pc::kGraphicsHeight / kGlyphHeight;   // 30
constexpr int kConsoleRows = pc::kTextRows;                             // 25

GraphState g_default_graphics;

Canvas Screen() { return Canvas{pc::image().frame, pc::kGraphicsWidth, pc::kGraphicsHeight}; }

// Every drawing call checks this first: without running graphics the
// library writes its message on the console and ends the program (status 1).
void RequireGraphics() {
  if (State().active) return;
  dos::TerminateWithMessage(
      State().ever_started ? kNotInGraphicsModeMessage : kNotInitialisedMessage, 1);
}

}  // namespace

GraphState* detail::g_graphics = &g_default_graphics;

int RegisterBgiDriver() {
  State().driver_registered = true;
  return kVga;
}

void InitGraph(int driver, int mode, std::string_view /*driver_path*/) {
  State().active = false;
  if (driver == kDetect) {
    driver = kVga;
    mode = kVgaHigh;
  }
  if (driver != kVga) {
    State().result = kGrInvalidDriver;
    return;
  }
  // Only the linked-in driver exists; there are no driver files to load.
  if (!State().driver_registered) {
    State().result = kGrFileNotFound;
    return;
  }
  if (mode != kVgaHigh) {
    State().result = kGrInvalidMode;
    return;
  }
  pc::Image& img = pc::image();
  pc::PokeByte(pc::kVideoMode, pc::kVideoModeGraphics);
  pc::PokeWord(pc::kScreenColumns, static_cast<std::uint16_t>(kGraphicsTextColumns));
  for (int i = 0; i < 16; ++i) img.palette[i] = static_cast<std::uint8_t>(i);
  std::memset(img.frame, 0, sizeof img.frame);
  const bool registered = State().driver_registered;
  State() = GraphState{};
  State().driver_registered = registered;
  State().active = true;
  State().ever_started = true;
}

int GraphResult() {
  const int result = State().result;
  State().result = kGrOk;
  return result;
}

void SetTextStyle(int font, int direction, int size) {
  if (font < 0 || font > kMaxFont) {
    State().result = kGrInvalidFontNum;
    return;
  }
  State().font = font;
  State().direction = direction;
  State().char_size = size;
}

void SetBkColor(int colour) {
  if (colour < 0 || colour > 15) return;
  State().background = colour;
  if (State().active) pc::image().palette[0] = static_cast<std::uint8_t>(colour);
}

void ClearDevice() {
  RequireGraphics();
  std::memset(pc::image().frame, 0, sizeof pc::image().frame);
  State().x = 0;
  State().y = 0;
}

void SetColor(int colour) { State().colour = colour & 15; }

void Line(int x1, int y1, int x2, int y2) {
  RequireGraphics();
  DrawLine(Screen(), x1, y1, x2, y2, static_cast<std::uint8_t>(State().colour));
}

void Rectangle(int x1, int y1, int x2, int y2) {
  RequireGraphics();
  DrawRectangle(Screen(), x1, y1, x2, y2, static_cast<std::uint8_t>(State().colour));
}

void Circle(int x, int y, int radius) {
  RequireGraphics();
  DrawCircle(Screen(), x, y, radius & 0xFFFF, static_cast<std::uint8_t>(State().colour));
}

void CloseGraph() {
  if (!State().active) return;
  State().active = false;
  if (pc::PeekByte(pc::kVideoMode) == pc::kVideoModeGraphics) {
    pc::PokeByte(pc::kVideoMode, pc::kVideoModeText);
  }
}

bool GraphicsActive() { return State().active; }
int GetColor() { return State().colour; }
int GetBkColor() { return State().background; }
int GetX() { return State().x; }
int GetY() { return State().y; }

void DrawTextCell(int column, int row, std::uint8_t c, std::uint8_t colour) {
  if (column < 1 || column > kGraphicsTextColumns || row < 1 || row > kGraphicsTextRows) return;
  const Font& font = ConsoleFontOrExit();
  const bool exclusive_or = (colour & 0x80) != 0;
  const auto ink = static_cast<std::uint8_t>(colour & 15);
  std::uint8_t* origin = pc::image().frame +
                         static_cast<std::size_t>(row - 1) * kGlyphHeight * pc::kGraphicsWidth +
                         static_cast<std::size_t>(column - 1) * kGlyphWidth;
  for (int r = 0; r < kGlyphHeight; ++r) {
    const std::uint8_t bits = font.rows[c][r];
    std::uint8_t* p = origin + static_cast<std::size_t>(r) * pc::kGraphicsWidth;
    for (int b = 0; b < kGlyphWidth; ++b) {
      const bool on = (bits & (0x80 >> b)) != 0;
      if (exclusive_or) {
        if (on) p[b] = static_cast<std::uint8_t>((p[b] ^ ink) & 15);
      } else {
        p[b] = on ? ink : 0;
      }
    }
  }
}

void ScrollTextRows() { ScrollTextRows(1, kConsoleRows); }

void ScrollTextRows(int first_row, int last_row) {
  first_row = std::max(first_row, 1);
  last_row = std::min(last_row, kGraphicsTextRows);
  if (first_row > last_row) return;
  std::uint8_t* frame = pc::image().frame;
  constexpr std::size_t kRowBytes = static_cast<std::size_t>(kGlyphHeight) * pc::kGraphicsWidth;
  std::uint8_t* top = frame + static_cast<std::size_t>(first_row - 1) * kRowBytes;
  const std::size_t moved = static_cast<std::size_t>(last_row - first_row) * kRowBytes;
  std::memmove(top, top + kRowBytes, moved);
  std::memset(top + moved, 0, kRowBytes);
}

}  // namespace vorna::graphics
