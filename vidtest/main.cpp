// vidtest: the video writer test bench program.
#include "platform/dos/halt.h"
#include "vidtest/video_writer.h"

int main() {
  return vorna::dos::RunInMachine([] { vorna::vidtest::RunVidtest(); });
}
