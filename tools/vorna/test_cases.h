// The test cases of `vorna test`: where they are and what they expect.
//
// A case is a statement list NAME.bas with its expectations beside it:
//   NAME.keys     the keys typed (key_text.h); no file: no keys
//   NAME.out      the transcript the run writes on standard output
//   NAME.screen   optional: the final screen, as `vorna screen --text` shows it
//   NAME.status   optional: the exit status (one number); no file: 0
//   NAME.files/   optional: every file the run writes, by name, with its content
// A .bas file without a NAME.out is not a case, except when named itself or
// when expectations are being written (--update).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vorna::tools {

struct TestCase {
  std::string name;            // the list's path without ".bas", as found
  std::filesystem::path list;  // NAME.bas
  std::string keys;            // the bytes to type
  bool has_out = false;
  std::string out;
  bool has_screen = false;
  std::string screen;
  int status = 0;
  bool has_files = false;
  std::vector<std::pair<std::string, std::string>> files;  // name, content; sorted
};

// A case that cannot be read, at FILE:LINE.
struct CaseFault {
  std::string file;
  int line = 1;
  std::string message;
};

// The expectation files of a case.
std::filesystem::path Sibling(const TestCase& c, const char* suffix);

// The cases under each path (a folder, searched with its subfolders in name
// order, or a .bas file), in order. `all_lists`: every .bas is a case
// (writing expectations). Faults are collected; the cases read are kept.
void FindCases(const std::vector<std::string>& paths, bool all_lists, std::vector<TestCase>* cases,
               std::vector<CaseFault>* faults);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string* content);

}  // namespace vorna::tools
