// Two statement lists run one after the other in one process, each through
// the programs' own entry (dos::RunProgram around RunStatementList): the end
// actions of both runs are carried out.
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

using RunTwiceTest = RuntimeTest;

int RunList(const std::string& text) {
  StatementList list;
  std::string error;
  EXPECT_TRUE(ParseStatementList(text, "test", &list, &error)) << error;
  return dos::RunProgram([&list] {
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

}  // namespace
}  // namespace vorna::runtime
