// The speaker: tones start and stop from any state without blocking, with or
// without the helper and a sound device (a deadlock here would hang the
// test), and each change reaches the helper in order.
#include "platform/host/speaker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vorna::host {
namespace {

namespace fs = std::filesystem;

// A helper that reports `status` and records what it is sent in `record`.
std::string Recorder(const fs::path& dir, char status, const fs::path& record) {
  const fs::path script = dir / "recorder";
  std::ofstream(script) << "#!/bin/sh\nprintf " << status << "\nexec cat > '" << record.string()
                        << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  return script.string();
}

std::vector<std::int32_t> ReadRecord(const fs::path& record, std::size_t count) {
  std::vector<std::int32_t> values;
  for (int i = 0; i < 500 && values.size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    values.assign(bytes.size() / 4, 0);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
  }
  return values;
}

struct SpeakerTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("speaker-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override {
    UseSpeakerProgram("");
    fs::remove_all(dir);
  }
};

TEST_F(SpeakerTest, TonesStartAndStopInAnyOrder) {
  StopTone();     // before any tone
  StartTone(10);  // inaudible: no helper is started for it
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

TEST_F(SpeakerTest, EachChangeReachesTheHelperInOrder) {
  const fs::path record = dir / "record";
  UseSpeakerProgram(Recorder(dir, 'y', record));
  StartTone(10);  // inaudible before the first tone: nothing is started or sent
  StartTone(440);
  StartTone(12);  // inaudible: silence
  StartTone(880);
  StopTone();
  EXPECT_EQ(ReadRecord(record, 4), (std::vector<std::int32_t>{440, 0, 880, 0}));
  EXPECT_TRUE(SpeakerAvailable());
}

TEST_F(SpeakerTest, WithoutHelperOrDeviceTonesAreSilent) {
  UseSpeakerProgram((dir / "missing").string());
  StartTone(440);
  StopTone();
  EXPECT_FALSE(SpeakerAvailable());

  UseSpeakerProgram(Recorder(dir, 'n', dir / "record"));
  StartTone(440);
  ReadRecord(dir / "record", 1);
  EXPECT_FALSE(SpeakerAvailable());
}

}  // namespace
}  // namespace vorna::host
