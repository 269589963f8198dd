// Two statement lists run one after the other in one process, each through
// the programs' own entry (dos::RunInMachine around RunStatementList): the end
// actions of both runs are carried out. And a second machine with a console,
// runtime and evaluator of its own beside the first.
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/graphics/graphics.h"
#include "platform/pc/machine.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

using RunTwiceTest = RuntimeTest;

int RunList(const std::string& text) {
  StatementList list;
  std::string error;
  EXPECT_TRUE(ParseStatementList(text, "test", &list, &error)) << error;
  return dos::RunInMachine([&list] {
    console::InitHeadless();
    RunStatementList(list);
  });
}

// Each list leaves its file open with its line still in the channel's
// buffer: only the end of the run closes it.
TEST_F(RunTwiceTest, EachRunClosesTheFilesItLeftOpen) {
  const struct {
    const char* file;
    const char* value;
    const char* line;
  } runs[] = {
      {"first.txt", "\"one\"", "one\r\n"},
      {"second.txt", "\"two\"", "two\r\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.file);
    const std::string list = std::string("LET V$ = ") + run.value + "\nOPEN \"" + run.file +
                             "\" FOR OUTPUT AS 3\nWRITE 3 , V$\n";
    EXPECT_EQ(RunList(list), 0);
    EXPECT_EQ(ReadFile(run.file), run.line);
    EXPECT_EQ(State().channels[3].state, 'C');
  }
}

// Every layer's state swapped at once: statements run on a second image
// leave the first machine's screen and variables as they were.
TEST_F(RunTwiceTest, SecondMachineWithItsOwnStatesLeavesTheFirstAlone) {
  ASSERT_EQ(Exec("LET A = 1"), -1);
  ASSERT_EQ(Exec("PRINT \"FIRST\""), -1);
  const std::string first_row = Row(1);
  const std::uint32_t first_seed = eval::Eval().random_seed;

  char tmpl[] = "/tmp/vorna-second-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string second_image = std::string(tmpl) + "/machine.img";
  {
    pc::MachineState machine;
    pc::ScopedMachine use_machine(machine);
    console::ScopedConsole use_console;
    graphics::GraphState graph;
    graphics::ScopedGraphics use_graphics(graph);
    eval::EvalState evaluator;
    eval::ScopedEval use_eval(evaluator);
    const auto runtime = std::make_unique<RuntimeState>();
    ScopedRuntime use_runtime(*runtime);

    std::string error;
    ASSERT_TRUE(pc::Attach(second_image, &error)) << error;
    pc::PowerOn();
    console::InitHeadless();
    InitRuntime();
    EXPECT_EQ(Var("A"), "0");  // not stored here
    ASSERT_EQ(Exec("LET A = 2"), -1);
    ASSERT_EQ(Exec("RANDOMIZE"), -1);
    ASSERT_EQ(Exec("PRINT \"SECOND\""), -1);
    EXPECT_EQ(Row(1), "SECOND");
    pc::Detach();
  }
  EXPECT_EQ(Row(1), first_row);
  EXPECT_EQ(Var("A"), Number(1));
  EXPECT_EQ(eval::Eval().random_seed, first_seed);
  ASSERT_EQ(Exec("PRINT \"AGAIN\""), -1);
  EXPECT_EQ(Row(2), "AGAIN");

  std::ifstream file(second_image, std::ios::binary);
  std::string text(pc::kTextBytes, '\0');
  file.seekg((pc::FarPtr{pc::kTextSegment, 0}).linear().value);
  ASSERT_TRUE(file.read(text.data(), pc::kTextBytes));
  std::string chars;
  for (std::size_t i = 0; i < 6; ++i) chars += text[i * 2];
  EXPECT_EQ(chars, "SECOND");
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace vorna::runtime
