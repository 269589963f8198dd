// Where popstore's resident keeps its socket: in the user's private
// directory, so that an image anywhere (deep paths included) works, and a
// socket path that cannot fit is refused before anything is installed.
#include <sys/stat.h>

#include <string>

#include "tests/resident/resident_fixture.h"

namespace vorna::resident {
namespace {

class SocketPlaceTest : public ResidentProgramTest {
 protected:
  // A directory below dir() whose path is at least `length` characters.
  std::string DeepDirectory(const std::string& name, std::size_t length) const {
    std::string path = dir() + "/" + name;
    mkdir(path.c_str(), 0700);
    while (path.size() < length) {
      path += "/deeper-and-deeper";
      mkdir(path.c_str(), 0700);
    }
    return path;
  }
};

TEST_F(SocketPlaceTest, ImageInADeepDirectoryServesItsResident) {
  const std::string image = DeepDirectory("deep", 140) + "/machine.img";
  const std::vector<std::string> env = {"VORNA_MACHINE=" + image};
  const auto installed = Run("popstore", {}, env);
  EXPECT_EQ(installed.status, 0) << installed.err;
  const auto stop = Run("popstore", {"STOP"}, env);
  EXPECT_EQ(stop.status, 0) << stop.err;
  EXPECT_EQ(stop.out, "... Pop up routine removed from memory\n");
  Run("vorna", {"reset"}, env);  // whatever happened, no resident stays behind
}

TEST_F(SocketPlaceTest, SocketPathTooLongIsRefusedBeforeInstalling) {
  const std::string runtime = DeepDirectory("run", 120);
  const auto r = Run("popstore", {}, {"XDG_RUNTIME_DIR=" + runtime});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("longer than"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile("MEMORY.DAT"), "");
  EXPECT_TRUE(LiveResidents().empty());
  EXPECT_EQ(pc::GetVector(0x60), (pc::FarPtr{0, 0}));
}

}  // namespace
}  // namespace vorna::resident
