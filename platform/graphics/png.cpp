// PNG pictures of the screen through libpng.
#include "platform/graphics/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/font.h"
#include "platform/pc/machine.h"

namespace vorna::graphics {
namespace {

struct PngFailure {
  char message[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// The libpng part, kept free of objects with destructors because libpng
// reports errors by longjmp. `packed` holds rows of two pixels per byte.
bool EncodePng(std::FILE* file, const std::uint8_t* packed, int width, int height,
               const Rgb (&colours)[16], PngFailure* failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(failure->message, sizeof failure->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    std::snprintf(failure->message, sizeof failure->message, "out of memory");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    if (failure->message[0] == '\0') {
      std::snprintf(failure->message, sizeof failure->message, "PNG encoding failed");
    }
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color entries[16];
  for (int i = 0; i < 16; ++i) {
    entries[i].red = colours[i].r;
    entries[i].green = colours[i].g;
    entries[i].blue = colours[i].b;
  }
  png_set_PLTE(png, info, entries, 16);
  // Filtering rarely helps indexed pictures and costs time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width + 1) / 2;
  for (int y = 0; y < height; ++y) {
    png_write_row(png, packed + static_cast<std::size_t>(y) * stride);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     const Rgb (&colours)[16], std::string* error) {
  const std::size_t stride = static_cast<std::size_t>(width + 1) / 2;
  std::vector<std::uint8_t> packed(stride * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels + static_cast<std::size_t>(y) * width;
    std::uint8_t* dst = packed.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<std::uint8_t>(src[x] & 15);
      dst[x / 2] = static_cast<std::uint8_t>(dst[x / 2] | ((x & 1) != 0 ? v : v << 4));
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  PngFailure failure;
  const bool encoded = EncodePng(file, packed.data(), width, height, colours, &failure);
  const bool closed = std::fclose(file) == 0;
  if (!encoded || !closed) {
    *error = "cannot write " + path + ": " + (encoded ? std::strerror(errno) : failure.message);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

bool DrawTextScreen(const std::uint8_t* text, std::uint8_t* out, std::string* error) {
  const Font* font = ConsoleFont(error);
  if (font == nullptr) return false;
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int col = 0; col < pc::kTextColumns; ++col) {
      const std::uint8_t* cell = text + 2 * (row * pc::kTextColumns + col);
      const std::uint8_t* glyph = font->rows[cell[0]];
      const auto fg = static_cast<std::uint8_t>(cell[1] & 15);
      const auto bg = static_cast<std::uint8_t>((cell[1] >> 4) & 7);
      for (int r = 0; r < kGlyphHeight; ++r) {
        std::uint8_t* p = out +
                          static_cast<std::size_t>(row * kGlyphHeight + r) * kTextPictureWidth +
                          static_cast<std::size_t>(col) * kGlyphWidth;
        for (int b = 0; b < kGlyphWidth; ++b) p[b] = (glyph[r] & (0x80 >> b)) != 0 ? fg : bg;
      }
    }
  }
  return true;
}

bool WriteScreenPng(const std::string& path, std::string* error) {
  pc::Image& img = pc::image();
  if (pc::PeekByte(pc::kVideoMode) == pc::kVideoModeGraphics) {
    Rgb colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = kVgaColours[img.palette[i] & 15];
    return WriteIndexedPng(path, img.frame, pc::kGraphicsWidth, pc::kGraphicsHeight, colours,
                           error);
  }
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(kTextPictureWidth) *
                                    kTextPictureHeight);
  if (!DrawTextScreen(pc::TextMemory(), picture.data(), error)) return false;
  return WriteIndexedPng(path, picture.data(), kTextPictureWidth, kTextPictureHeight, kVgaColours,
                         error);
}

}  // namespace vorna::graphics
