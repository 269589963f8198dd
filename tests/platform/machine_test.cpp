// The machine image: power-on state, validation and refusal, memory blocks.
#include "platform/pc/machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/support/machine_fixture.h"

namespace vorna::pc {
namespace {

using vorna::testing::MachineTest;

TEST_F(MachineTest, PowerOnState) {
  EXPECT_EQ(PeekByte(kVideoMode), kVideoModeText);
  EXPECT_EQ(PeekByte(kCursorPage0), 0);
  EXPECT_EQ(GetVector(0x60), (FarPtr{0, 0}));
  EXPECT_EQ(GetVector(0x67), (FarPtr{0, 0}));
  EXPECT_EQ(GetVector(0x09).segment, kBiosCodeSegment);
  EXPECT_EQ(GetVector(0x1C).segment, kBiosCodeSegment);
  EXPECT_EQ(TextMemory()[0], ' ');
  EXPECT_EQ(TextMemory()[3999], 0x07);
  EXPECT_EQ(PeekByte(kBusyByte), 0);
  int blocks = 0;
  WalkBlocks([&](const McbInfo& b) {
    ++blocks;
    EXPECT_EQ(b.type, 'Z');
    EXPECT_EQ(b.owner, 0);
    return true;
  });
  EXPECT_EQ(blocks, 1);
}

TEST_F(MachineTest, FarPointersAreRealAddresses) {
  PokeByte(FarPtr{0xB800, 2}, 'Q');
  EXPECT_EQ(TextMemory()[2], 'Q');
  EXPECT_EQ(PeekByte(FarPtr{0xB000, 0x8002}), 'Q');  // same linear address
  PokeWord(FarPtr{0x1234, 0x10}, 0xBEEF);
  EXPECT_EQ(image().memory[0x12350], 0xEF);
  EXPECT_EQ(image().memory[0x12351], 0xBE);
  SetVector(0x61, FarPtr{0x1234, 0x5678});
  EXPECT_EQ(PeekWord(FarPtr{0, 0x61 * 4}), 0x5678);
  EXPECT_EQ(PeekWord(FarPtr{0, 0x61 * 4 + 2}), 0x1234);
}

TEST_F(MachineTest, MemoryBlocksAllocateFreeAndMerge) {
  const std::uint16_t a = AllocateBlock(0x100, 0x0500);
  const std::uint16_t b = AllocateBlock(0x200, 0x0600);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(b, a + 0x100 + 1);
  EXPECT_EQ(ReadMcb(a - 1).owner, 0x0500);
  EXPECT_EQ(ReadMcb(a - 1).type, 'M');
  EXPECT_EQ(AllocateBlock(0xFFFF, 1), 0);  // more than there is
  EXPECT_FALSE(FreeBlock(a + 1));          // no block starts there
  EXPECT_TRUE(FreeBlock(a));
  EXPECT_EQ(AllocateBlock(0x80, 0x0700), a);  // first fit reuses the hole
  EXPECT_TRUE(FreeBlock(a));
  EXPECT_TRUE(FreeBlock(b));
  int blocks = 0;
  WalkBlocks([&](const McbInfo&) { return ++blocks, true; });
  EXPECT_EQ(blocks, 1);  // everything merged back into one free block
}

TEST_F(MachineTest, ForeignFileIsReplacedNotWrittenThrough) {
  const std::string path = dir() + "/other.img";
  {
    std::ofstream out(path, std::ios::binary);
    out << "precious data that is not a machine";
  }
  chmod(path.c_str(), 0600);
  ::testing::internal::CaptureStderr();
  std::string error;
  ASSERT_TRUE(Attach(path, &error)) << error;
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("was not a machine image"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1);  // one line
  EXPECT_EQ(PeekByte(kVideoMode), kVideoModeText);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof(Image)));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MachineTest, ImageOpenToOthersIsRefused) {
  const std::string path = dir() + "/shared.img";
  std::string error;
  ASSERT_TRUE(Attach(path, &error)) << error;
  Detach();
  chmod(path.c_str(), 0644);
  EXPECT_FALSE(Attach(path, &error));
  EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
}

TEST_F(MachineTest, ImageSurvivesDetachAndAttach) {
  PokeByte(FarPtr{0xB800, 0}, 'Z');
  const std::string path = image_path();
  Detach();
  std::string error;
  ASSERT_TRUE(Attach(path, &error)) << error;
  EXPECT_EQ(TextMemory()[0], 'Z');
}

}  // namespace
}  // namespace vorna::pc
