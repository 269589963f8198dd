// Random statement lists for the differential tests: each seed gives one
// list, the same on every machine and standard library (the draws are made
// from std::mt19937_64's output with distributions of our own), that mixes
// the evaluator's tricky spots: sign runs, number forms, names that are
// partial matches of others or reach the 22-character limit, names inside
// quoted texts, arrays, EVAL, text functions, IF, PRINT, files on channels,
// lower case, extra blanks, statements near the 255-character cut and
// faulty statements. Nothing in a list waits for a key (INPUT) or the clock
// (BEEP, RANDOMIZE), runs a command or names a file outside the current
// directory; LET A$ = INKEY$ takes a key, which with none to take reads as
// Enter at once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace vorna::testing {

// The draws the generator makes: plain functions of the engine's output.
struct ListRandom {
  explicit ListRandom(std::uint64_t seed) : engine(seed) {}
  // 0 .. n-1 (n > 0).
  std::uint64_t Below(std::uint64_t n) { return engine() % n; }
  // lo .. hi, both included.
  int Between(int lo, int hi) {
    return lo + static_cast<int>(Below(static_cast<std::uint64_t>(hi - lo + 1)));
  }
  // True in `percent` of the draws.
  bool Chance(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  const char* Pick(std::initializer_list<const char*> items) {
    return items.begin()[Below(items.size())];
  }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

  std::mt19937_64 engine;
};

// The statements of list `seed`, none longer than 255 characters.
std::vector<std::string> RandomStatements(std::uint64_t seed);

// The same list as the text of a statement file (one statement a line, LF).
std::string RandomList(std::uint64_t seed);

// The file names the lists open (lower case, so no variable name matches
// them inside their quotes).
inline constexpr const char* kListFiles[] = {"f1.txt", "f2.txt", "data.txt", "out.dat"};

}  // namespace vorna::testing
