// What SHELL's child writes on its pseudo-terminal, made fit for the video
// BIOS teletype: UTF-8 turned into code page 437, escape sequences (colours,
// cursor moves, titles) consumed rather than drawn, and only the controls
// the teletype knows kept: CR, LF, BS, BEL and tab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorna::console {

struct ChildOutputFilter {
  enum class State : std::uint8_t {
    kText,
    kEscape,              // after ESC
    kEscapeIntermediate,  // ESC, then bytes 20h-2Fh before the final byte
    kCsi,                 // ESC [ parameters ... final byte
    kString,              // OSC, DCS, SOS, PM, APC: up to BEL or ESC backslash
    kStringEscape,        // ESC inside such a string
  };
  State state = State::kText;
  std::uint8_t utf8[4] = {};  // a character cut between two reads
  std::size_t utf8_len = 0;
};

// Appends to `out` the code page 437 characters and controls that `bytes`
// put on the screen. A character the PC has no glyph for shows as "?"; bytes
// that are not UTF-8 are taken as code page 437 bytes.
void FilterChildOutput(ChildOutputFilter& f, std::string_view bytes, std::string& out);

}  // namespace vorna::console
