// savepos: writes the cursor's column and row to CANVAS.DAT.
#include "handoff/handoff_files.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/dos/textfile.h"
#include "platform/pc/machine.h"

namespace {

void SavePosition() {
  vorna::console::Init();
  // A graphics screen goes back to the 80-column text mode first, which
  // clears it and homes the cursor.
  if (vorna::pc::PeekByte(vorna::pc::kVideoMode) == vorna::pc::kVideoModeGraphics) {
    vorna::console::TextMode();
  }
  const int error =
      vorna::handoff::WriteCursorPosition(vorna::console::WhereX(), vorna::console::WhereY());
  if (error != vorna::dos::kIoOk) vorna::dos::RunError(error);
}

}  // namespace

int main() { return vorna::dos::RunProgram(SavePosition); }
