// The speaker: tones start and stop from any state without blocking, with or
// without a sound device (a deadlock here would hang the test).
#include "platform/host/speaker.h"

#include <gtest/gtest.h>

namespace vorna::host {
namespace {

TEST(Speaker, TonesStartAndStopInAnyOrder) {
  StopTone();     // before any tone
  StartTone(10);  // inaudible: no device is opened for it
  StopTone();
  for (int i = 0; i < 20; ++i) {
    StartTone(200 + i * 50);
    if (i % 3 == 0) StopTone();
  }
  StartTone(776);
  StartTone(557);  // a change of frequency without a stop
  StopTone();
  StopTone();
  SUCCEED() << "sound device " << (SpeakerAvailable() ? "present" : "absent");
}

}  // namespace
}  // namespace vorna::host
