// putmail: no parameters; see handoff/putmail.h.
#include "handoff/putmail.h"
#include "platform/common/standard_options.h"
#include "platform/dos/halt.h"

namespace {

constexpr const char* kUsage =
    "Usage: putmail\n"
    "Reads the resident popstore's mailbox addresses from MEMORY.DAT and a key\n"
    "(line 1) and value (line 2) from CANVAS.DAT, both in the current folder, and\n"
    "hands them to the resident as a store request. Arguments are ignored, except\n"
    "--help or --version given alone.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = vorna::AnswerStandardOption(argc, argv, kUsage); status >= 0) {
    return status;
  }
  return vorna::dos::RunInMachine([] { vorna::handoff::PutMail(); });
}
