// The screen as a whole: text mode, colours and the text attribute,
// clearing, copies of text memory in and out, and stores straight into
// text memory noted for the transcript.
#include <cstring>

#include "platform/console/console.h"
#include "platform/console/console_state.h"
#include "platform/graphics/graphics.h"
#include "platform/pc/machine.h"

namespace vorna::console {

using namespace internal;

// ---- Mode, colours, window --------------------------------------------------------

void TextMode() {
  auto& s = S();
  LeaveLines();
  if (GraphicsMode()) graphics::CloseGraph();
  pc::PokeByte(pc::kVideoMode, pc::kVideoModeText);
  ClearOwn(0x07);
  BlankRows(Text(), 1, pc::kTextRows, 0x07);
  s.attr = s.norm_attr;
  SetCursor(1, 1);
  MaybePresent();
}

void TextColor(int colour) {
  const int c = colour & 0xFF;
  SetTextAttr(static_cast<std::uint8_t>((S().attr & 0x70) | (c & 0x0F) | (c > 15 ? 0x80 : 0)));
}

void TextBackground(int colour) {
  SetTextAttr(static_cast<std::uint8_t>((S().attr & 0x8F) | ((colour & 0x07) << 4)));
}

std::uint8_t TextAttr() { return S().attr; }
void SetTextAttr(std::uint8_t attr) {
  auto& s = S();
  // Colours other than the ones the program started with show only on the
  // machine's screen.
  if (attr != s.norm_attr) LeaveLines();
  s.attr = attr;
}

void ClrScr() {
  auto& s = S();
  LeaveLines();
  if (GraphicsMode()) {
    // The video BIOS clears the graphics screen to colour 0 itself; the
    // graphics library need not be started by this program.
    ClearOwn(s.attr);
    std::memset(pc::image().frame, 0, sizeof pc::image().frame);
  } else {
    ClearOwn(s.attr);
    BlankRows(Text(), 1, pc::kTextRows, s.attr);
  }
  SetCursor(1, 1);
  MaybePresent();
}

// ---- Screen copies --------------------------------------------------------------------------

void CopyTextOut(std::uint8_t (&out)[4000]) { std::memcpy(out, Text(), pc::kTextBytes); }
void CopyTextIn(const std::uint8_t (&in)[4000]) {
  auto& s = S();
  LeaveLines();
  ClearOwn(0x07);
  if (s.transcript) {
    for (int row = 1; row <= pc::kTextRows; ++row) {
      std::memcpy(OwnRow(row), in + (row - 1) * kRowBytes, kRowBytes);
      NoteOwnColumns(row, pc::kTextColumns);
    }
  }
  std::memcpy(Text(), in, pc::kTextBytes);
  MaybePresent();
}

void NoteDirectStore(std::uint16_t segment, std::uint16_t offset) {
  auto& s = S();
  const std::uint32_t linear = segment * 16u + offset;
  const std::uint32_t text = pc::kTextSegment * 16u;
  if (linear < text || linear >= text + pc::kTextBytes) return;
  const std::uint32_t at = linear - text;
  const int row = static_cast<int>(at / kRowBytes) + 1;
  LeaveLines();  // a store anywhere on the screen
  Touch(row);
  if (s.transcript) {
    OwnRow(row)[at % kRowBytes] = Text()[at];
    NoteOwnColumns(row, static_cast<int>(at % kRowBytes) / 2 + 1);
  }
}

}  // namespace vorna::console
