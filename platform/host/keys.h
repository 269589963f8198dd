// Decoding the bytes a terminal sends into BIOS keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorna::host {

// One key as the PC keyboard delivers it: an ASCII code and a scan code
// (ASCII 0 for extended keys), the shift byte (0040:0017 bits: 01h/02h
// shift, 04h Ctrl, 08h Alt) in force with it, and whether it is a release.
struct KeyEvent {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
  std::uint8_t shift = 0;
  bool release = false;
};

// Incremental decoder: feed bytes as they arrive; Take returns complete keys.
// A lone ESC is a key only after the escape timeout (call Flush when no more
// bytes arrived within it, or at the end of input).
struct KeyDecoder {
  std::uint8_t pending[64] = {};
  std::size_t pending_len = 0;
};

// Feeds bytes; writes up to `max` decoded keys to `out`, returns their count.
// Bytes that start an unfinished sequence stay pending.
std::size_t DecodeKeys(KeyDecoder& d, const std::uint8_t* bytes, std::size_t n, KeyEvent* out,
                       std::size_t max);
// Decodes whatever is pending as complete (the escape timeout passed).
std::size_t FlushKeys(KeyDecoder& d, KeyEvent* out, std::size_t max);
bool HasPending(const KeyDecoder& d);

inline constexpr int kEscapeTimeoutMs = 25;

}  // namespace vorna::host
