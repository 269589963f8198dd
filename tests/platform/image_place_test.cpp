// Where the machine image lives, when that place misbehaves: a disk too
// full for a new image, a private directory that another user took first.
// Each case runs in a private mount namespace (a small tmpfs stands for the
// full disk, a fresh /tmp for the shared one; the other user is a uid that
// owns nothing else) and is skipped where none can be had.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/private_mounts.h"

namespace vorna {
namespace {

using testing::RunBuiltProgram;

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
      const auto r = RunBuiltProgram("vorna", {"machine"}, "", dir(),
                                     {"VORNA_MACHINE=" + small + "/machine.img"});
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

// The image path `vorna machine` reports, or "".
std::string ImageLine(const std::string& out) {
  const std::string tag = "image       ";
  const auto at = out.find(tag);
  if (at == std::string::npos) return "";
  return out.substr(at + tag.size(), out.find('\n', at) - at - tag.size());
}

TEST_F(ImagePlaceTest, PrivateDirectoryTakenByAnotherUserIsNeverUsed) {
  constexpr uid_t kOther = 4242;
  const std::string uid = std::to_string(geteuid());
  for (const bool as_link : {false, true}) {
    SCOPED_TRACE(as_link ? "a link" : "a directory");
    const auto run = testing::RunWithPrivateMounts([&]() -> std::string {
      std::string why;
      if (!testing::MountSmallTmpfs("/tmp", 64u << 20, &why)) return why;
      chmod("/tmp", 01777);
      const std::string squat = "/tmp/vorna-" + uid;
      const std::string theirs = as_link ? "/tmp/theirs" : squat;
      if (mkdir(theirs.c_str(), 0700) != 0 || chown(theirs.c_str(), kOther, kOther) != 0 ||
          (as_link && (symlink(theirs.c_str(), squat.c_str()) != 0 ||
                       lchown(squat.c_str(), kOther, kOther) != 0)) ||
          mkdir("/tmp/home", 0700) != 0) {
        return "cannot set the scene";
      }
      const std::vector<std::string> env = {
          "XDG_RUNTIME_DIR=", "XDG_STATE_HOME=", "VORNA_MACHINE=", "HOME=/tmp/home"};
      std::string report;
      const auto first = RunBuiltProgram("vorna", {"machine"}, "", "/tmp/home", env);
      const auto again = RunBuiltProgram("vorna", {"machine"}, "", "/tmp/home", env);
      const std::string image = ImageLine(first.out);
      struct stat st {};
      const std::string image_dir = image.substr(0, image.rfind('/'));
      report += "machine " + std::to_string(first.status) + " " + std::to_string(again.status) +
                (image == ImageLine(again.out) ? " same" : " differs") +
                (image.rfind(squat + "/", 0) == 0 ? " squatted" : "") +
                (lstat(image_dir.c_str(), &st) == 0 && st.st_uid == geteuid() &&
                         (st.st_mode & 0777) == 0700
                     ? " private"
                     : " open") +
                (Names(theirs).empty() ? " untouched" : " written") + "\n" + first.err;
      // No home to record a fallback in: refused, with the way out.
      const auto homeless = RunBuiltProgram("vorna", {"machine"}, "", "/tmp/home",
                                            {"XDG_RUNTIME_DIR=", "VORNA_MACHINE=", "HOME="});
      report += "homeless " + std::to_string(homeless.status) +
                (homeless.err.find("XDG_RUNTIME_DIR") != std::string::npos &&
                         homeless.err.find("VORNA_MACHINE") != std::string::npos
                     ? " names the fix"
                     : " says nothing") +
                "\n" + homeless.err;
      // A named image needs no default directory, a resident included.
      const std::vector<std::string> named = {
          "XDG_RUNTIME_DIR=", "HOME=", "VORNA_MACHINE=/tmp/home/named.img"};
      const auto install = RunBuiltProgram("popstore", {}, "", "/tmp/home", named);
      const auto stop = RunBuiltProgram("popstore", {"STOP"}, "", "/tmp/home", named);
      report += "popstore " + std::to_string(install.status) + " " + std::to_string(stop.status) +
                "\n" + install.err + stop.err;
      return report;
    });
    if (run.skipped) GTEST_SKIP() << run.report;
    EXPECT_NE(run.report.find("machine 0 0 same private untouched\n"), std::string::npos)
        << run.report;
    EXPECT_NE(run.report.find("homeless 1 names the fix\n"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("popstore 0 0\n"), std::string::npos) << run.report;
  }
}

}  // namespace
}  // namespace vorna
