// Test support: every test runs against a fresh machine image in its own
// temporary directory, with a headless console (no terminal, no transcript)
// whose keys the test pushes and whose screen the test reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorna::testing {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The directory the test runs in (the current directory during the test).
  const std::string& dir() const { return dir_; }
  // The text of row `row` (1-based) with trailing blanks cut.
  std::string Row(int row) const;
  // Character and attribute of a cell (1-based).
  std::uint8_t CharAt(int column, int row) const;
  std::uint8_t AttrAt(int column, int row) const;
  // Queues keys for the console: plain characters, or an extended key as 0
  // then its scan code.
  void PushKeys(std::string_view ascii);
  void PushExtended(std::uint8_t scan);
  std::string ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, std::string_view content) const;

 private:
  std::string dir_;
  std::string old_cwd_;
  std::string old_runtime_dir_;
  bool had_runtime_dir_ = false;
};

// Runs fn and returns the exit status it ended with through dos::Halt, or -1
// when it returned normally.
int StatusOf(const std::function<void()>& fn);

// Runs a program of the build (bin directory) with stdin, env additions and
// a working directory; returns the exit status and captures stdout/stderr.
struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};
ProgramResult RunBuiltProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& stdin_text, const std::string& cwd,
                              const std::vector<std::string>& env = {});
std::string BinPath(const std::string& program);

}  // namespace vorna::testing
