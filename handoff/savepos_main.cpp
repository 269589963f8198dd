// savepos: writes the cursor's column and row to CANVAS.DAT.
#include "handoff/handoff_files.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/dos/textfile.h"

namespace {

void SavePosition() {
  vorna::console::Init();  // leaves a graphics screen for text mode, cursor home
  const int error =
      vorna::handoff::WriteCursorPosition(vorna::console::WhereX(), vorna::console::WhereY());
  if (error != vorna::dos::kIoOk) vorna::dos::RunError(error);
}

}  // namespace

int main() { return vorna::dos::RunInMachine(SavePosition); }
