// popstore: the resident key/value store. See resident/popstore.h.
#include "platform/common/standard_options.h"
#include "platform/dos/halt.h"
#include "resident/popstore.h"

namespace {

constexpr const char* kUsage =
    "Usage: popstore [STOP | HOLD | GO]\n"
    "Installs the resident key/value store on the machine; run again while it is\n"
    "resident, it passes STOP (unload), HOLD (suspend) or GO (restart after HOLD)\n"
    "to it. --help or --version given alone only print this text or the version.\n";

}  // namespace

int main(int argc, char** argv) {
  if (vorna::resident::IsResidentProcess()) return vorna::resident::RunResidentProcess();
  if (const int status = vorna::AnswerStandardOption(argc, argv, kUsage); status >= 0) {
    return status;
  }
  return vorna::dos::RunInMachine([&] { vorna::resident::PopStore(argc, argv); });
}
