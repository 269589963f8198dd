// scripts/run as a newcomer meets it: the build's progress shows while it
// builds, and its build folder is not the one the README's Install section
// configures with another build type.
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/shell.h"

namespace vorna::testing {
namespace {

class ScriptsTest : public MachineTest {};

TEST_F(ScriptsTest, RunShowsTheBuildAndKeepsToItsOwnFolder) {
  namespace fs = std::filesystem;
  // A copy of the script in a tree of its own, with set-up and cmake played
  // by stand-ins: cmake notes its arguments, reports progress as a build
  // does and leaves a basrun that says it ran.
  const fs::path root = fs::path(dir()) / "tree";
  fs::create_directories(root / "scripts");
  fs::create_directories(root / "fake");
  fs::copy_file(fs::path(VORNA_SOURCE_DIR) / "scripts" / "run", root / "scripts" / "run");
  WriteFile("tree/scripts/setup", "#!/bin/sh\nexit 0\n");
  WriteFile("tree/fake/cmake",
            "#!/bin/sh\necho \"$@\" >> \"" + dir() +
                "/cmake.log\"\n"
                "case \"$*\" in *--build*) echo '[1/1] Linking CXX executable bin/basrun'; "
                "mkdir -p build/bin; printf '#!/bin/sh\\necho basrun ran\\n' > build/bin/basrun; "
                "chmod +x build/bin/basrun ;; esac\n");
  for (const char* f : {"tree/scripts/setup", "tree/fake/cmake"}) {
    chmod((dir() + "/" + f).c_str(), 0755);
  }
  const std::string out = Shell("cd '" + dir() + "' && PATH='" + (root / "fake").string() +
                                "':$PATH sh '" + (root / "scripts" / "run").string() + "' 2>&1");
  EXPECT_NE(out.find("[1/1] Linking CXX executable bin/basrun"), std::string::npos) << out;
  EXPECT_NE(out.find("basrun ran"), std::string::npos) << out;

  // The folder and build type the script uses, and the README's.
  const std::string log = Slurp(dir() + "/cmake.log");
  std::smatch m;
  std::string run_folder = "build";  // the default preset's
  std::string run_type = "RelWithDebInfo";
  if (std::regex_search(log, m, std::regex(R"(-B \S*?(build[\w-]*))"))) run_folder = m[1];
  if (std::regex_search(log, m, std::regex(R"(CMAKE_BUILD_TYPE=(\w+))"))) run_type = m[1];
  const std::string readme = Slurp(std::string(VORNA_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(std::regex_search(
      readme, m, std::regex(R"(cmake -S \. -B (\S+) -G Ninja -DCMAKE_BUILD_TYPE=(\w+))")))
      << "the README's Install section configures no build";
  if (m[1] == run_folder) {
    EXPECT_EQ(m[2], run_type) << "one folder, two build types";
  }
}

}  // namespace
}  // namespace vorna::testing
