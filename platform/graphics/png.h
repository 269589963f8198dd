// Saving the machine's screen as a PNG picture: in graphics mode the 640 x 480
// frame buffer through its palette, in text mode the 80 x 25 cells drawn with
// the 8 x 16 console font as 640 x 400 (foreground and background of each
// cell's attribute; blinking is not shown). Pictures are written indexed,
// four bits per pixel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/palette.h"

namespace vorna::graphics {

using pc::kVgaColours;
using pc::Rgb;

inline constexpr int kTextPictureWidth = 640;
inline constexpr int kTextPictureHeight = 400;

// Writes the screen of the mode the BIOS data names (12h: graphics, else
// text). False with a message in *error when the file cannot be written or
// the font cannot be read.
bool WriteScreenPng(const std::string& path, std::string* error);

// Draws 4000 bytes of text memory into `out` (640 x 400 colour numbers).
// False with *error set when the console font cannot be read.
bool DrawTextScreen(const std::uint8_t* text, std::uint8_t* out, std::string* error);

// Writes width x height pixels of values 0-15 as an indexed PNG whose
// entries are `colours`.
bool WriteIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     const Rgb (&colours)[16], std::string* error);

}  // namespace vorna::graphics
