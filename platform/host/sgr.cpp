// SGR colour parameters.
#include "platform/host/sgr.h"

#include <cstdlib>

#include "platform/pc/palette.h"

namespace vorna::host {
namespace {

// The xterm 256-colour index nearest to an RGB colour (6x6x6 cube or grey ramp).
int Xterm256(pc::Rgb c) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const auto nearest_level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    }
    return best;
  };
  const auto dist = [](int r, int g, int b, pc::Rgb c2) {
    return (r - c2.r) * (r - c2.r) + (g - c2.g) * (g - c2.g) + (b - c2.b) * (b - c2.b);
  };
  const int ri = nearest_level(c.r);
  const int gi = nearest_level(c.g);
  const int bi = nearest_level(c.b);
  int best_index = 16 + 36 * ri + 6 * gi + bi;
  int best = dist(kLevels[ri], kLevels[gi], kLevels[bi], c);
  for (int k = 0; k < 24; ++k) {
    const int v = 8 + 10 * k;
    const int d = dist(v, v, v, c);
    if (d < best) {
      best = d;
      best_index = 232 + k;
    }
  }
  return best_index;
}

char* PutText(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

}  // namespace

char* PutNumber(char* out, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

std::size_t PutSgrColour(char* out, int colour, bool background, ColourDepth depth) {
  colour &= 15;
  char* p = out;
  switch (depth) {
    case ColourDepth::kTrueColour: {
      const pc::Rgb c = pc::kVgaColours[colour];
      p = PutText(p, background ? "48;2;" : "38;2;");
      p = PutNumber(p, c.r);
      *p++ = ';';
      p = PutNumber(p, c.g);
      *p++ = ';';
      p = PutNumber(p, c.b);
      break;
    }
    case ColourDepth::k256:
      p = PutText(p, background ? "48;5;" : "38;5;");
      p = PutNumber(p, Xterm256(pc::kVgaColours[colour]));
      break;
    case ColourDepth::k16: {
      const int base = colour >= 8 ? (background ? 100 : 90) : (background ? 40 : 30);
      p = PutNumber(p, base + pc::kAnsiOfVga[colour & 7]);
      break;
    }
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace vorna::host
