// savepos and putmail run as programs: exit statuses, the files they leave
// and the run-time error report.
#include <sys/stat.h>

#include <string>

#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna::handoff {
namespace {

class HandoffProgramTest : public testing::MachineTest {
 protected:
  void PlaceCursor(int column, int row) {
    pc::PokeByte(pc::kCursorPage0, static_cast<std::uint8_t>(column - 1));
    pc::PokeByte(pc::kCursorRow, static_cast<std::uint8_t>(row - 1));
  }
  testing::ProgramResult Run(const std::string& program) {
    return testing::RunBuiltProgram(program, {}, "", dir());
  }
};

TEST_F(HandoffProgramTest, SavePosWritesColumnAndRow) {
  struct Row {
    int column;
    int row;
    const char* file;
  };
  const Row rows[] = {{1, 1, "1\r\n1\r\n"}, {80, 25, "80\r\n25\r\n"}, {12, 5, "12\r\n5\r\n"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    WriteFile("CANVAS.DAT", "something else entirely\r\nand more\r\n");
    PlaceCursor(r.column, r.row);
    const auto result = Run("savepos");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(ReadFile("CANVAS.DAT"), r.file);
    EXPECT_EQ(pc::PeekByte(pc::kCursorPage0), r.column - 1);  // the cursor stays
  }
}

TEST_F(HandoffProgramTest, SavePosInGraphicsModeSwitchesToTextFirst) {
  PlaceCursor(30, 10);
  pc::PokeByte(pc::kVideoMode, pc::kVideoModeGraphics);
  const auto result = Run("savepos");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "1\r\n1\r\n");
  EXPECT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeText);
}

TEST_F(HandoffProgramTest, SavePosThatCannotCreateTheFileReportsError5) {
  ASSERT_EQ(mkdir((dir() + "/CANVAS.DAT").c_str(), 0700), 0);
  const auto result = Run("savepos");
  EXPECT_EQ(result.status, 5);
  EXPECT_NE(result.out.find("Runtime error 5 at "), std::string::npos) << result.out;
}

TEST_F(HandoffProgramTest, PutMailFileFaultsGiveTheirErrorNumbers) {
  auto result = Run("putmail");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.out.find("Runtime error 2 at "), std::string::npos) << result.out;
  WriteFile("MEMORY.DAT", "289\r\nnot a number\r\n");
  result = Run("putmail");
  EXPECT_EQ(result.status, 106);
  EXPECT_NE(result.out.find("Runtime error 106 at "), std::string::npos) << result.out;
}

TEST_F(HandoffProgramTest, PutMailWithoutResidentSaysSoInOneLine) {
  WriteFile("MEMORY.DAT", "289\r\n29400\r\n289\r\n29402\r\n289\r\n29658\r\n");
  WriteFile("CANVAS.DAT", "12\r\n5\r\n");
  const auto result = Run("putmail");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "putmail: no resident popstore owns the mailbox addresses in MEMORY.DAT\n");
  EXPECT_EQ(pc::PeekByte(pc::FarPtr{289, 29400}), 0);
}

}  // namespace
}  // namespace vorna::handoff
