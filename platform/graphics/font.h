// The 8 x 16 glyphs of code page 437 with which text is drawn on the graphics
// screen and in saved pictures of the text screen. They are read at run time
// from the console font of Debian's console-data package (PSF1, 256 glyphs in
// code page 437 order).
#pragma once

#include <cstdint>
#include <string>

namespace vorna::graphics {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
inline constexpr const char* kConsoleFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

struct Font {
  std::uint8_t rows[256][kGlyphHeight] = {};  // bit 7 is the leftmost pixel
};

// Reads a gzip-compressed (or plain) PSF1 font of 8 x 16 glyphs; false with
// a message naming the file (and the package to install) on failure.
bool ReadPsfFont(const char* path, Font* font, std::string* error);

// The console font, read once on first use; nullptr with *error set when it
// cannot be read.
const Font* ConsoleFont(std::string* error);

// The console font or the end of the program: writes the error on stderr and
// ends with status 1 (the screen cannot be drawn without it).
const Font& ConsoleFontOrExit();

}  // namespace vorna::graphics
