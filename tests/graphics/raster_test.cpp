// Properties of the rasteriser over many random lines and circles: end
// points, connectivity, closeness to the true figure, symmetry, and clipping
// that equals drawing on a larger canvas and cropping.
#include "platform/graphics/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorna::graphics {
namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct OwnedCanvas {
  std::vector<std::uint8_t> pixels;
  Canvas canvas;
  OwnedCanvas(int width, int height)
      : pixels(static_cast<std::size_t>(width) * height, 0), canvas{pixels.data(), width, height} {}
  std::uint8_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * canvas.width + x];
  }
  int Count() const {
    return static_cast<int>(pixels.size() - std::count(pixels.begin(), pixels.end(), 0));
  }
};

// The screen-sized part of `big` whose top-left corner is (offset, offset)
// equals `screen`.
void ExpectCropEquals(const OwnedCanvas& big, int offset, const OwnedCanvas& screen) {
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* a =
        &big.pixels[static_cast<std::size_t>(y + offset) * big.canvas.width + offset];
    const std::uint8_t* b = &screen.pixels[static_cast<std::size_t>(y) * kScreenWidth];
    if (!std::equal(a, a + kScreenWidth, b)) {
      for (int x = 0; x < kScreenWidth; ++x) {
        ASSERT_EQ(a[x], b[x]) << "screen pixel " << x << "," << y;
      }
    }
  }
}

std::string Describe(int x1, int y1, int x2, int y2) {
  return "line " + std::to_string(x1) + "," + std::to_string(y1) + " - " + std::to_string(x2) +
         "," + std::to_string(y2);
}

// Checks a line drawn alone on `big`: the pixels lie in the bounding box, one
// per step of the major axis, each within half a pixel of the true line along
// the minor axis, neighbours 8-connected, both ends drawn.
void CheckLineShape(const OwnedCanvas& big, int x1, int y1, int x2, int y2) {
  const int ax = std::abs(x2 - x1);
  const int ay = std::abs(y2 - y1);
  const bool x_major = ax >= ay;
  const int major_len = std::max(ax, ay);
  EXPECT_EQ(big.Count(), major_len + 1);
  EXPECT_NE(big.At(x1, y1), 0);
  EXPECT_NE(big.At(x2, y2), 0);
  int previous_minor = 0;
  for (int t = 0; t <= major_len; ++t) {
    const int major = (x_major ? x1 : y1) + (((x_major ? x2 - x1 : y2 - y1) < 0) ? -t : t);
    const int minor_lo = x_major ? std::min(y1, y2) : std::min(x1, x2);
    const int minor_hi = x_major ? std::max(y1, y2) : std::max(x1, x2);
    int found = 0;
    int minor = 0;
    for (int m = minor_lo; m <= minor_hi; ++m) {
      if ((x_major ? big.At(major, m) : big.At(m, major)) != 0) {
        ++found;
        minor = m;
      }
    }
    ASSERT_EQ(found, 1) << "step " << t;
    if (major_len > 0) {
      const double ideal =
          (x_major ? y1 : x1) + static_cast<double>((x_major ? y2 - y1 : x2 - x1)) * t / major_len;
      EXPECT_LE(std::abs(minor - ideal), 0.5 + 1e-9) << "step " << t;
    }
    if (t > 0) {
      ASSERT_LE(std::abs(minor - previous_minor), 1) << "gap at step " << t;
    }
    previous_minor = minor;
  }
}

TEST(LineRaster, RandomLinesHaveTheirShapeAndClipLikeCropping) {
  constexpr int kMargin = 200;
  OwnedCanvas big(kScreenWidth + 2 * kMargin, kScreenHeight + 2 * kMargin);
  OwnedCanvas screen(kScreenWidth, kScreenHeight);
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> xs(-kMargin, kScreenWidth + kMargin - 1);
  std::uniform_int_distribution<int> ys(-kMargin, kScreenHeight + kMargin - 1);
  std::uniform_int_distribution<int> short_step(-3, 3);
  for (int i = 0; i < 600; ++i) {
    const int x1 = xs(random);
    const int y1 = ys(random);
    // Every fourth line is short, so points and near-points are covered.
    const int x2 = i % 4 == 0
                       ? std::clamp(x1 + short_step(random), -kMargin, kScreenWidth + kMargin - 1)
                       : xs(random);
    const int y2 = i % 4 == 0
                       ? std::clamp(y1 + short_step(random), -kMargin, kScreenHeight + kMargin - 1)
                       : ys(random);
    SCOPED_TRACE(Describe(x1, y1, x2, y2));
    DrawLine(big.canvas, x1 + kMargin, y1 + kMargin, x2 + kMargin, y2 + kMargin, 1);
    CheckLineShape(big, x1 + kMargin, y1 + kMargin, x2 + kMargin, y2 + kMargin);
    DrawLine(screen.canvas, x1, y1, x2, y2, 1);
    ExpectCropEquals(big, kMargin, screen);
    if (::testing::Test::HasFailure()) return;
    DrawLine(big.canvas, x1 + kMargin, y1 + kMargin, x2 + kMargin, y2 + kMargin, 0);
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
  }
}

// Lines with end points anywhere in the 16-bit range, against the unclipped
// line walked step by step (with the same rounding) and cropped.
TEST(LineRaster, FarEndPointsClipLikeWalkingTheWholeLine) {
  OwnedCanvas screen(kScreenWidth, kScreenHeight);
  OwnedCanvas expected(kScreenWidth, kScreenHeight);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> far(-32768, 32767);
  std::uniform_int_distribution<int> near_x(-50, kScreenWidth + 50);
  std::uniform_int_distribution<int> near_y(-50, kScreenHeight + 50);
  for (int i = 0; i < 300; ++i) {
    // One end near the screen makes most lines cross it.
    const int x1 = i % 2 == 0 ? far(random) : near_x(random);
    const int y1 = i % 2 == 0 ? far(random) : near_y(random);
    const int x2 = far(random);
    const int y2 = far(random);
    SCOPED_TRACE(Describe(x1, y1, x2, y2));
    std::fill(expected.pixels.begin(), expected.pixels.end(), 0);
    const std::int64_t dx = x2 - x1;
    const std::int64_t dy = y2 - y1;
    const std::int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    for (std::int64_t t = 0; t <= steps; ++t) {
      // Rounded with halves away from the start: floor(v + 1/2) of |offset|.
      const auto along = [&](std::int64_t d) {
        if (steps == 0) return std::int64_t{0};
        const std::int64_t mag = (2 * t * std::llabs(d) + steps) / (2 * steps);
        return d < 0 ? -mag : mag;
      };
      PutPixel(expected.canvas, static_cast<int>(x1 + along(dx)), static_cast<int>(y1 + along(dy)),
               1);
    }
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
    DrawLine(screen.canvas, x1, y1, x2, y2, 1);
    ASSERT_TRUE(screen.pixels == expected.pixels);
  }
}

// The pixels of a circle drawn alone on `canvas`, relative to its centre.
std::set<std::pair<int, int>> CirclePixels(const OwnedCanvas& canvas, int cx, int cy, int r) {
  std::set<std::pair<int, int>> pixels;
  for (int y = std::max(0, cy - r - 1); y <= std::min(canvas.canvas.height - 1, cy + r + 1); ++y) {
    for (int x = std::max(0, cx - r - 1); x <= std::min(canvas.canvas.width - 1, cx + r + 1); ++x) {
      if (canvas.At(x, y) != 0) pixels.insert({x - cx, y - cy});
    }
  }
  return pixels;
}

TEST(CircleRaster, RoundClosedAndSymmetricForEveryRadius) {
  constexpr int kSize = 901;
  constexpr int kCentre = kSize / 2;
  OwnedCanvas canvas(kSize, kSize);
  std::vector<int> radii;
  for (int r = 0; r <= 120; ++r) radii.push_back(r);
  for (int r : {127, 128, 199, 200, 239, 240, 255, 256, 319, 320, 401, 450}) radii.push_back(r);
  for (int r : radii) {
    SCOPED_TRACE("radius " + std::to_string(r));
    DrawCircle(canvas.canvas, kCentre, kCentre, r, 1);
    const auto pixels = CirclePixels(canvas, kCentre, kCentre, r);
    ASSERT_EQ(static_cast<int>(pixels.size()), canvas.Count()) << "pixels outside the box";
    for (const auto& [x, y] : pixels) {
      // Eight octants: every reflection through the axes and the diagonals.
      for (const auto& [u, v] : {std::pair{-x, y}, std::pair{x, -y}, std::pair{y, x},
                                 std::pair{-y, -x}, std::pair{y, -x}}) {
        ASSERT_TRUE(pixels.count({u, v})) << "missing mirror of " << x << "," << y;
      }
      ASSERT_LE(std::abs(std::hypot(x, y) - r), 0.5 + 1e-9) << x << "," << y;
      if (r == 0) continue;
      // Closed: every pixel has at least two 8-neighbours on the circle.
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && pixels.count({x + dx, y + dy});
      }
      ASSERT_GE(neighbours, 2) << "open at " << x << "," << y;
    }
    // Connected: a walk from one pixel reaches them all.
    std::set<std::pair<int, int>> seen{*pixels.begin()};
    std::vector<std::pair<int, int>> todo{*pixels.begin()};
    while (!todo.empty()) {
      const auto [x, y] = todo.back();
      todo.pop_back();
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (pixels.count({x + dx, y + dy}) && seen.insert({x + dx, y + dy}).second) {
            todo.push_back({x + dx, y + dy});
          }
        }
      }
    }
    ASSERT_EQ(seen.size(), pixels.size()) << "not connected";
    if (r == 0) {
      EXPECT_EQ(pixels.size(), 1u);
    }
    DrawCircle(canvas.canvas, kCentre, kCentre, r, 0);
  }
}

TEST(CircleRaster, ClippingEqualsDrawingOnALargerCanvasAndCropping) {
  constexpr int kMargin = 300;
  OwnedCanvas big(kScreenWidth + 2 * kMargin, kScreenHeight + 2 * kMargin);
  OwnedCanvas screen(kScreenWidth, kScreenHeight);
  std::mt19937 random(99);
  std::uniform_int_distribution<int> xs(-kMargin + 1, kScreenWidth + kMargin - 2);
  std::uniform_int_distribution<int> ys(-kMargin + 1, kScreenHeight + kMargin - 2);
  for (int i = 0; i < 300; ++i) {
    const int cx = xs(random);
    const int cy = ys(random);
    // The largest radius that keeps the whole circle on the big canvas.
    const int room = std::min({cx + kMargin, kScreenWidth + kMargin - 1 - cx, cy + kMargin,
                               kScreenHeight + kMargin - 1 - cy});
    const int r = std::uniform_int_distribution<int>(0, room)(random);
    SCOPED_TRACE("circle " + std::to_string(cx) + "," + std::to_string(cy) + " r " +
                 std::to_string(r));
    DrawCircle(big.canvas, cx + kMargin, cy + kMargin, r, 1);
    DrawCircle(screen.canvas, cx, cy, r, 1);
    ExpectCropEquals(big, kMargin, screen);
    if (::testing::Test::HasFailure()) return;
    DrawCircle(big.canvas, cx + kMargin, cy + kMargin, r, 0);
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
  }
}

TEST(RectangleRaster, EdgesIncludeBothCornersAndClip) {
  constexpr int kMargin = 50;
  OwnedCanvas big(kScreenWidth + 2 * kMargin, kScreenHeight + 2 * kMargin);
  OwnedCanvas screen(kScreenWidth, kScreenHeight);
  const int cases[][4] = {{10, 10, 10, 10},     {5, 5, 6, 6},         {-20, -20, 20, 20},
                          {600, 400, 680, 520}, {-40, 100, 679, 101}, {300, 300, 200, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c[0], c[1], c[2], c[3]));
    DrawRectangle(big.canvas, c[0] + kMargin, c[1] + kMargin, c[2] + kMargin, c[3] + kMargin, 1);
    const int w = std::abs(c[2] - c[0]) + 1;
    const int h = std::abs(c[3] - c[1]) + 1;
    EXPECT_EQ(big.Count(), w == 1 || h == 1 ? w * h : 2 * w + 2 * h - 4);
    DrawRectangle(screen.canvas, c[0], c[1], c[2], c[3], 1);
    ExpectCropEquals(big, kMargin, screen);
    std::fill(big.pixels.begin(), big.pixels.end(), 0);
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
  }
}

}  // namespace
}  // namespace vorna::graphics
