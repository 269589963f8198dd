// Verbs whose work lives in the program libraries, and small helpers.
#include "tools/vorna/verbs.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos/halt.h"
#include "platform/graphics/png.h"
#include "resident/mail_client.h"
#include "tools/vorna/run_build.h"

namespace vorna::tools {

bool SameProcess(pid_t pid, std::uint64_t start_time) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  std::uint64_t start = 0;
  rest >> start;
  return start == start_time;
}

int Run(int argc, char** argv) { return VornaRun(argc, argv); }
int Build(int argc, char** argv) { return VornaBuild(argc, argv); }
int Mail(int argc, char** argv) {
  const bool help =
      argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (!help && !dos::AttachMachine()) return 1;
  return resident::VornaMail(argc, argv);
}
int WritePng(const std::string& path) {
  std::string error;
  if (!graphics::WriteScreenPng(path, &error)) {
    std::fprintf(stderr, "vorna screen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace vorna::tools
