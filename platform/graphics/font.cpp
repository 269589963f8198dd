// Reading the PSF1 console font through zlib (gzread also reads plain files).
#include "platform/graphics/font.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/common/halt.h"

namespace vorna::graphics {
namespace {

constexpr unsigned char kPsf1Magic0 = 0x36;
constexpr unsigned char kPsf1Magic1 = 0x04;

std::string Failure(const char* path, const std::string& why) {
  return std::string("cannot read the console font ") + path + ": " + why +
         " (it comes with the Debian package console-data)";
}

struct FontCache {
  bool tried = false;
  bool ok = false;
  std::string error;
  Font font;
};

FontCache& Cache() {
  static FontCache cache;
  return cache;
}

}  // namespace

bool ReadPsfFont(const char* path, Font* font, std::string* error) {
  errno = 0;
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) {
    *error = Failure(path, errno != 0 ? std::strerror(errno) : "cannot open");
    return false;
  }
  unsigned char header[4] = {};
  const int got = gzread(file, header, sizeof header);
  bool ok = got == static_cast<int>(sizeof header) && header[0] == kPsf1Magic0 &&
            header[1] == kPsf1Magic1;
  if (!ok) {
    *error = Failure(path, "not a PSF1 font");
  } else if (header[3] != kGlyphHeight) {
    *error = Failure(path, "glyphs are not 8 x 16");
    ok = false;
  } else if (gzread(file, font->rows, sizeof font->rows) != static_cast<int>(sizeof font->rows)) {
    *error = Failure(path, "file too short");
    ok = false;
  }
  gzclose(file);
  return ok;
}

const Font* ConsoleFont(std::string* error) {
  FontCache& cache = Cache();
  if (!cache.tried) {
    cache.tried = true;
    cache.ok = ReadPsfFont(kConsoleFontPath, &cache.font, &cache.error);
  }
  if (!cache.ok) {
    *error = cache.error;
    return nullptr;
  }
  return &cache.font;
}

const Font& ConsoleFontOrExit() {
  std::string error;
  const Font* font = ConsoleFont(&error);
  if (font == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    dos::Terminate(1);
  }
  return *font;
}

}  // namespace vorna::graphics
