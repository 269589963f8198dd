// Verbs whose work lives in the program libraries, and small helpers.
#include "tools/vorna/verbs.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos/halt.h"
#include "platform/graphics/png.h"
#include "resident/mail_client.h"
#include "tools/vorna/run_build.h"

namespace vorna::tools {

int Run(int argc, char** argv) { return VornaRun(argc, argv); }
int Build(int argc, char** argv) { return VornaBuild(argc, argv); }
int Mail(int argc, char** argv) {
  const bool help =
      argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  const bool store = argc == 4 && std::strcmp(argv[1], "store") == 0;
  const bool lookup = argc == 3 && std::strcmp(argv[1], "lookup") == 0;
  if (!help && !store && !lookup) {
    return UsageError("mail", "expected 'store KEY VALUE' or 'lookup KEY'");
  }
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
