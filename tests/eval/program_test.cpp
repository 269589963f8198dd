// The run-time error report of the evaluator's stops, as a program shows it.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/machine_fixture.h"

namespace vorna::testing {
namespace {

class EvalProgramTest : public MachineTest {};

TEST_F(EvalProgramTest, StopsReportTheRunTimeErrorAndExitWithIt) {
  struct Row {
    const char* expression;
    int status;
  };
  const Row rows[] = {{"1/0", 200},      {"-1!", 200},    {"EXP(100)", 205}, {"34!", 205},
                      {"SQRT(-1)", 207}, {"-2^0.5", 207}, {"NOT(1E10)", 207}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expression);
    const ProgramResult result = RunBuiltProgram("eval_arg", {r.expression}, "", dir());
    EXPECT_EQ(result.status, r.status);
    const std::regex report("Runtime error " + std::to_string(r.status) +
                            " at [0-9A-F]{4}:[0-9A-F]{4}\\.\n");
    EXPECT_TRUE(std::regex_search(result.out, report)) << result.out;
  }
}

TEST_F(EvalProgramTest, AValueEndsWithStatusZero) {
  const ProgramResult result = RunBuiltProgram("eval_arg", {"2+3*4"}, "", dir());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "14.000000000\n");
}

}  // namespace
}  // namespace vorna::testing
