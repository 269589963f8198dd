// The colour parameters of the terminal's SGR escapes, for the text painter
// and the half-block pictures alike.
#pragma once

#include <cstddef>

namespace vorna::host {

enum class ColourDepth { kTrueColour, k256, k16 };

// The longest parameter text: "48;2;255;255;255".
inline constexpr std::size_t kMaxSgrColourBytes = 16;

// Writes the SGR parameters (without ESC [ and m) that select colour number
// `colour` (0-15) as foreground or background at `depth`: the VGA's RGB, the
// nearest xterm 256-colour entry, or 30-37/90-97 and 40-47/100-107. `out`
// has room for kMaxSgrColourBytes; returns the count written. Allocates
// nothing (the painter calls it per changed cell).
std::size_t PutSgrColour(char* out, int colour, bool background, ColourDepth depth);

// Writes the decimal digits of `n` (0 or more) at `out`; returns the end.
char* PutNumber(char* out, int n);

}  // namespace vorna::host
