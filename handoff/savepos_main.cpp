// savepos: writes the cursor's column and row to CANVAS.DAT.
#include "handoff/handoff_files.h"
#include "platform/common/standard_options.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/dos/textfile.h"

namespace {

constexpr const char* kUsage =
    "Usage: savepos\n"
    "Writes the column and row of the machine's text cursor, each counted from 1,\n"
    "as two lines to CANVAS.DAT in the current folder. Arguments are ignored,\n"
    "except --help or --version given alone.\n";

void SavePosition() {
  vorna::console::Init();  // leaves a graphics screen for text mode, cursor home
  const int error =
      vorna::handoff::WriteCursorPosition(vorna::console::WhereX(), vorna::console::WhereY());
  if (error != vorna::dos::kIoOk) vorna::dos::RunError(error);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = vorna::AnswerStandardOption(argc, argv, kUsage); status >= 0) {
    return status;
  }
  return vorna::dos::RunInMachine(SavePosition);
}
