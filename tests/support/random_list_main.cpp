// random_list SEED: writes the random statement list SEED (see
// random_lists.h) to standard output, for the whole-program differential
// script (bench/runtime/differential.sh) and for replaying a seed a test
// reported with `vorna run`.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/random_lists.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long long seed = argc == 2 ? std::strtoull(argv[1], &end, 10) : 0;
  if (argc != 2 || *argv[1] == '\0' || *end != '\0') {
    std::fprintf(stderr, "usage: random_list SEED (a number)\n");
    return 2;
  }
  const std::string list = vorna::testing::RandomList(seed);
  std::fwrite(list.data(), 1, list.size(), stdout);
  return 0;
}
