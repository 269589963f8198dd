// --help and --version given alone to one of the suite's programs.
#include "platform/common/standard_options.h"

#include <cstdio>
#include <cstring>

namespace vorna {

int AnswerStandardOption(int argc, char** argv, std::string_view usage) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    // The name the program was started by, without its folder.
    const char* name = argv[0] != nullptr ? argv[0] : "vorna";
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    std::printf("%s %s\n", name, VORNA_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return -1;
}

}  // namespace vorna
