// vidtest: the video writer test bench program.
#include "platform/common/standard_options.h"
#include "platform/dos/halt.h"
#include "vidtest/video_writer.h"

namespace {

constexpr const char* kUsage =
    "Usage: vidtest\n"
    "Writes a sample text with backslash escapes straight into the machine's text\n"
    "memory, then the value of 1+1+1+1, and waits for Enter. Arguments are\n"
    "ignored, except --help or --version given alone.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = vorna::AnswerStandardOption(argc, argv, kUsage); status >= 0) {
    return status;
  }
  return vorna::dos::RunInMachine([] { vorna::vidtest::RunVidtest(); });
}
