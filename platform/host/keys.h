// Decoding the bytes a terminal sends into BIOS keys.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Incremental decoder: feed bytes as they arrive; Take returns complete keys.
// A lone ESC is a key only after the escape timeout (call Flush when no more
// bytes arrived within it, or at the end of input).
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

// Scan codes (set 1 make codes) of the keys the system names.
inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScanBackspace = 0x0E;
inline constexpr std::uint8_t kScanTab = 0x0F;
inline constexpr std::uint8_t kScanEnter = 0x1C;
inline constexpr std::uint8_t kScanF1 = 0x3B;  // F1-F10: 3Bh-44h
inline constexpr std::uint8_t kScanF11 = 0x85;
inline constexpr std::uint8_t kScanF12 = 0x86;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPageUp = 0x49;
inline constexpr std::uint8_t kScanKeypadMinus = 0x4A;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanKeypadCentre = 0x4C;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanKeypadPlus = 0x4E;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPageDown = 0x51;
inline constexpr std::uint8_t kScanInsert = 0x52;
inline constexpr std::uint8_t kScanDelete = 0x53;

// Shift byte bits the decoder reports.
inline constexpr std::uint8_t kShiftBitShift = 0x02;
inline constexpr std::uint8_t kShiftBitCtrl = 0x04;
inline constexpr std::uint8_t kShiftBitAlt = 0x08;

}  // namespace vorna::host
