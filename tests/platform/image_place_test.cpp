// Where the machine image lives, when that place misbehaves: a disk too
// full for a new image. Each case runs in a private mount namespace (a
// small tmpfs stands for the full disk) and is skipped where none can be had.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/private_mounts.h"

namespace vorna {
namespace {

using testing::RunProgram;

std::string Names(const std::string& dir) {
  std::string names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names += name + " ";
    }
    closedir(d);
  }
  return names;
}

class ImagePlaceTest : public testing::MachineTest {};

TEST_F(ImagePlaceTest, FullDiskIsOneLineAndStatusOneWithNothingLeftBehind) {
  const std::string small = dir() + "/small";
  ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
  const auto run = testing::RunWithPrivateMounts([&]() -> std::string {
    std::string why;
    // Room for some of the image's 1.3 MB, not all of it.
    if (!testing::MountSmallTmpfs(small, 256 * 1024, &why)) return why;
    std::string report;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto r =
          RunProgram("vorna", {"machine"}, "", dir(), {"VORNA_MACHINE=" + small + "/machine.img"});
      report += "status " + std::to_string(r.status) + " lines " +
                std::to_string(std::count(r.err.begin(), r.err.end(), '\n')) + " left [" +
                Names(small) + "] " + r.err;
    }
    return report;
  });
  if (run.skipped) GTEST_SKIP() << run.report;
  // Twice: a second run finds the disk as the first one left it.
  const std::string once = "status 1 lines 1 left [] ";
  ASSERT_EQ(run.report.rfind(once, 0), 0u) << run.report;
  EXPECT_NE(run.report.find(once, once.size()), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("No space left"), std::string::npos) << run.report;
}

}  // namespace
}  // namespace vorna
