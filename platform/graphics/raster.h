// Rasterisation on a canvas of palette indices: the geometry of the graphics
// library, kept apart from its state so that it can be checked on canvases of
// any size (a line clipped to the screen must equal the same line drawn on a
// larger canvas and cropped).
#pragma once

#include <cstdint>

namespace vorna::graphics {

struct Canvas {
  std::uint8_t* pixels = nullptr;  // width * height, row by row
  int width = 0;
  int height = 0;
};

// Sets one pixel when it lies on the canvas.
void PutPixel(const Canvas& canvas, int x, int y, std::uint8_t colour);

// A solid line one pixel wide, both end points included. Each step of the
// major axis sets one pixel whose minor coordinate is the true one rounded
// (halves away from the start), so the line is 8-connected; only the part on
// the canvas is visited, however far the end points lie outside.
void DrawLine(const Canvas& canvas, int x1, int y1, int x2, int y2, std::uint8_t colour);

// The outline of the axis-parallel rectangle with corners x1,y1 and x2,y2.
void DrawRectangle(const Canvas& canvas, int x1, int y1, int x2, int y2, std::uint8_t colour);

// A circle by the midpoint algorithm: eight-fold symmetric, 8-connected, and
// each pixel within half a pixel of the true circle. Radius 0 is one pixel.
void DrawCircle(const Canvas& canvas, int cx, int cy, int radius, std::uint8_t colour);

}  // namespace vorna::graphics
