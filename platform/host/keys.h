// Decoding the bytes a terminal sends into BIOS keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/keyboard.h"

namespace vorna::host {

// One key as the PC keyboard delivers it: an ASCII code and a scan code
// (ASCII 0 for extended keys), the shift byte (0040:0017 bits: 01h/02h
// shift, 04h Ctrl, 08h Alt) in force with it, and whether it is a release.
// The scan code is the make code port 60h gives (set 1), also for keys
// with modifiers: Alt + keypad "+" is scan 4Eh with shift 08h.
struct KeyEvent {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
  std::uint8_t shift = 0;
  bool release = false;
  // Terminals report presses only: the caller delivers the release itself
  // right after the press. False for keys whose release the terminal reports
  // (the CSI u protocol with event types).
  bool release_follows = true;
};

// Incremental decoder: DecodeKeys takes bytes as they arrive and gives the
// keys they complete. A lone ESC is a key only after the escape timeout (call
// FlushKeys when no more bytes arrived within it, or at the end of input).
struct KeyDecoder {
  std::uint8_t pending[64] = {};
  std::size_t pending_len = 0;
  // The Linux console's application keypad sends ESC O S/R/Q for keypad
  // - * /, which xterm uses for F4/F3/F2.
  bool linux_console = false;
};

// Sets the decoder's dialect from the terminal name ($TERM; null is xterm).
void ConfigureKeyDecoder(KeyDecoder& d, const char* term_name);

// Feeds bytes; writes up to `max` decoded keys to `out`, returns their count.
// Bytes that start an unfinished sequence stay pending. A byte gives at most
// one key, so `max` >= n + 64 never loses one; with a smaller `out`, bytes
// past a full `out` stay pending while they fit in `pending`.
std::size_t DecodeKeys(KeyDecoder& d, const std::uint8_t* bytes, std::size_t n, KeyEvent* out,
                       std::size_t max);
// Decodes whatever is pending as complete (the escape timeout passed).
std::size_t FlushKeys(KeyDecoder& d, KeyEvent* out, std::size_t max);
bool HasPending(const KeyDecoder& d);

inline constexpr int kEscapeTimeoutMs = 25;

// Scan codes and shift bits (platform/pc/keyboard.h), under the names the
// decoder uses.
using pc::kScanBackspace;
using pc::kScanDelete;
using pc::kScanDown;
using pc::kScanEnd;
using pc::kScanEnter;
using pc::kScanEsc;
using pc::kScanF1;
using pc::kScanF11;
using pc::kScanF12;
using pc::kScanHome;
using pc::kScanInsert;
using pc::kScanKeypadCentre;
using pc::kScanKeypadMinus;
using pc::kScanKeypadPlus;
using pc::kScanLeft;
using pc::kScanPageDown;
using pc::kScanPageUp;
using pc::kScanRight;
using pc::kScanTab;
using pc::kScanUp;
inline constexpr std::uint8_t kShiftBitShift = pc::kShiftLeft;
inline constexpr std::uint8_t kShiftBitCtrl = pc::kShiftCtrl;
inline constexpr std::uint8_t kShiftBitAlt = pc::kShiftAlt;

}  // namespace vorna::host
