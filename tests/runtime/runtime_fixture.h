// A fresh machine with the runtime initialised as basrun leaves it before its
// first statement, and small helpers to run statements and read the store.
#pragma once

#include <string>

#include "eval/eval.h"
#include "runtime/runtime.h"
#include "tests/support/machine_fixture.h"

namespace vorna::runtime {

class RuntimeTest : public testing::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    eval::Eval().random_seed = 0;
    InitRuntime();
  }
  void TearDown() override {
    CloseOpenChannels();
    MachineTest::TearDown();
  }

  // Runs one statement; returns the exit status if it ended the program,
  // else -1.
  static int Exec(const std::string& text) {
    return testing::StatusOf([&] { ExecuteStatement(Text255(text)); });
  }
  static std::string Var(const std::string& name) { return GetVariable(Text255(name)).str(); }
  static std::string Error() { return State().error.text.str(); }
  static bool Failed() { return State().error.flag == 1; }
  static std::string Number(double x) { return eval::StoredNumberForm(eval::Real48{x}).str(); }
};

}  // namespace vorna::runtime
