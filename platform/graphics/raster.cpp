// Line, rectangle and circle rasterisation with clipping to the canvas.
#include "platform/graphics/raster.h"

#include <algorithm>
#include <cstdint>

namespace vorna::graphics {
namespace {

// Ceiling of a / b for b > 0.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The range of t in which start + step * t lies in [0, extent - 1].
void AxisRange(std::int64_t start, int step, int extent, std::int64_t* lo, std::int64_t* hi) {
  if (step > 0) {
    *lo = -start;
    *hi = extent - 1 - start;
  } else {
    *lo = start - (extent - 1);
    *hi = start;
  }
}

}  // namespace

void PutPixel(const Canvas& canvas, int x, int y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
  canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x] = colour;
}

void DrawLine(const Canvas& canvas, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const std::int64_t dx = std::int64_t{x2} - x1;
  const std::int64_t dy = std::int64_t{y2} - y1;
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);

  // Work in major/minor terms: the major coordinate advances by one each step
  // t = 0..major_len, the minor one by the offset
  //   off(t) = floor((2 * t * minor_len + major_len) / (2 * major_len)).
  const std::int64_t major_start = x_major ? x1 : y1;
  const std::int64_t minor_start = x_major ? y1 : x1;
  const std::int64_t major_delta = x_major ? dx : dy;
  const std::int64_t minor_delta = x_major ? dy : dx;
  const std::int64_t major_len = major_delta < 0 ? -major_delta : major_delta;
  const std::int64_t minor_len = minor_delta < 0 ? -minor_delta : minor_delta;
  const int major_sign = major_delta < 0 ? -1 : 1;
  const int minor_sign = minor_delta < 0 ? -1 : 1;
  const int major_extent = x_major ? canvas.width : canvas.height;
  const int minor_extent = x_major ? canvas.height : canvas.width;

  std::int64_t t_lo = 0;
  std::int64_t t_hi = major_len;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  AxisRange(major_start, major_sign, major_extent, &lo, &hi);
  t_lo = std::max(t_lo, lo);
  t_hi = std::min(t_hi, hi);

  // The offsets that keep the minor coordinate on the canvas, turned into a
  // range of t through the closed form of off(t), which never decreases.
  AxisRange(minor_start, minor_sign, minor_extent, &lo, &hi);
  if (minor_len == 0) {
    if (lo > 0 || hi < 0) return;
  } else {
    if (hi < 0) return;
    const std::int64_t two_major = 2 * major_len;
    const std::int64_t two_minor = 2 * minor_len;
    if (lo > 0) t_lo = std::max(t_lo, CeilDiv(two_major * lo - major_len, two_minor));
    t_hi = std::min(t_hi, CeilDiv(two_major * (hi + 1) - major_len, two_minor) - 1);
  }
  if (t_lo > t_hi) return;

  const std::int64_t two_major = major_len == 0 ? 1 : 2 * major_len;
  const std::int64_t two_minor = 2 * minor_len;
  std::int64_t num = 2 * t_lo * minor_len + major_len;
  const std::int64_t off = num / two_major;
  std::int64_t rem = num % two_major;

  const std::int64_t major = major_start + major_sign * t_lo;
  const std::int64_t minor = minor_start + minor_sign * off;
  const std::int64_t x = x_major ? major : minor;
  const std::int64_t y = x_major ? minor : major;
  const std::ptrdiff_t row = canvas.width;
  const std::ptrdiff_t major_step = x_major ? major_sign : major_sign * row;
  const std::ptrdiff_t minor_step = x_major ? minor_sign * row : minor_sign;

  std::uint8_t* p = canvas.pixels + y * row + x;
  for (std::int64_t t = t_lo;; ++t) {
    *p = colour;
    if (t == t_hi) break;
    p += major_step;
    rem += two_minor;
    if (rem >= two_major) {
      rem -= two_major;
      p += minor_step;
    }
  }
}

void DrawRectangle(const Canvas& canvas, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  DrawLine(canvas, x1, y1, x2, y1, colour);
  DrawLine(canvas, x2, y1, x2, y2, colour);
  DrawLine(canvas, x2, y2, x1, y2, colour);
  DrawLine(canvas, x1, y2, x1, y1, colour);
}

void DrawCircle(const Canvas& canvas, int cx, int cy, int radius, std::uint8_t colour) {
  if (radius < 0) return;
  const std::int64_t r = radius;
  // Nothing to do when the circle's box misses the canvas, or when the whole
  // canvas lies more than a pixel inside the circle.
  if (cx + r < 0 || cy + r < 0 || cx - r >= canvas.width || cy - r >= canvas.height) return;
  const std::int64_t far_x = std::max<std::int64_t>(cx, canvas.width - 1 - std::int64_t{cx});
  const std::int64_t far_y = std::max<std::int64_t>(cy, canvas.height - 1 - std::int64_t{cy});
  if ((r - 1) * (r - 1) > far_x * far_x + far_y * far_y) return;

  // Midpoint algorithm over the octant 0 <= x <= y; d is the circle function
  // at the next midpoint less 1/4, so its sign is exact in integers.
  std::int64_t x = 0;
  std::int64_t y = r;
  std::int64_t d = 1 - r;
  const auto plot = [&](std::int64_t px, std::int64_t py) {
    if (px < 0 || py < 0 || px >= canvas.width || py >= canvas.height) return;
    canvas.pixels[py * canvas.width + px] = colour;
  };
  while (x <= y) {
    plot(cx + x, cy + y);
    plot(cx - x, cy + y);
    plot(cx + x, cy - y);
    plot(cx - x, cy - y);
    plot(cx + y, cy + x);
    plot(cx - y, cy + x);
    plot(cx + y, cy - x);
    plot(cx - y, cy - x);
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
  }
}

}  // namespace vorna::graphics
