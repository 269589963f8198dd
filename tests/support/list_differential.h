// One statement list run in the process as `vorna run` runs it, with the
// evaluator's shortcuts on or off, and everything the run left that a user
// could see: the text screen and cursor, the graphics screen, the
// variables, the statement error, the messages and trace, the exit status
// and the files written. The
// differential tests run a list both ways and compare the two outcomes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorna::testing {

struct ListOutcome {
  bool parsed = true;          // false: the list was refused (a line over 255 characters)
  int status = 0;              // the exit status RunInMachine gave
  std::string run_error_line;  // RunErrorLine: where a run-time error ended it
  std::string screen;          // the 4000 bytes of text memory
  int cursor_column = 0;
  int cursor_row = 0;
  int text_attribute = 0;
  std::vector<std::pair<std::string, std::string>> variables;  // in store order
  int error_flag = 0;
  std::string error_text;
  // Statement errors, evaluator messages and trace lines, in the order given.
  std::vector<std::string> events;
  std::uint32_t random_seed = 0;
  bool expression_ok = true;
  std::vector<std::pair<std::string, std::string>> files;  // name and content, by name
  // The graphics frame buffer (a palette index per pixel) and the palette,
  // kept when the run started graphics mode (else both are at power-on).
  std::string frame;
  std::string palette;
};

// Runs `list` (a statement file's text) on the attached machine put back to
// its power-on state, with a console, graphics, evaluator and runtime state
// of its own, in the directory `dir` (made here when missing, emptied before
// and after the run, the current directory during it). Nothing in the list
// may wait for a key: none is queued.
ListOutcome RunListOnce(std::string_view list, bool fast_paths, const std::string& dir);

// The first thing that differs between two outcomes, as a few lines for a
// report; empty when they agree.
std::string FirstDifference(const ListOutcome& fast, const ListOutcome& exact);

}  // namespace vorna::testing
