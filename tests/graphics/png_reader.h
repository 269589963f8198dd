// Test helper: decodes a PNG file to 8-bit RGB with libpng's simplified API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/palette.h"

namespace vorna::testing {

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes per pixel, row by row
  pc::Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return pc::Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// False with a message on failure.
bool ReadPng(const std::string& path, RgbPicture* picture, std::string* error);

}  // namespace vorna::testing
