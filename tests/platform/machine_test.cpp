// The machine image: power-on state, validation and refusal, memory blocks.
#include "platform/pc/machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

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

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// An image of this suite from another layout version: magic present.
void WriteStaleImage(const std::string& path) {
  std::string bytes(sizeof(Image), '\0');
  std::memcpy(bytes.data() + offsetof(Image, host), kMagic, sizeof kMagic);
  Spit(path, bytes);
  chmod(path.c_str(), 0600);
}

TEST_F(MachineTest, FileThatIsNoImageIsLeftUntouched) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"text", "precious data that is not a machine"},
      {"empty", ""},
      {"image-sized without magic", std::string(sizeof(Image), 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir() + "/notes.txt";
    Spit(path, c.content);
    chmod(path.c_str(), 0600);
    std::string error;
    EXPECT_FALSE(Attach(path, &error));
    EXPECT_NE(error.find("not a machine image"), std::string::npos) << error;
    EXPECT_NE(error.find("left untouched"), std::string::npos) << error;
    EXPECT_EQ(Slurp(path), c.content);
    EXPECT_FALSE(attached());
  }
}

TEST_F(MachineTest, ImageOfAnotherVersionIsReplacedNotWrittenThrough) {
  const std::string path = dir() + "/old.img";
  WriteStaleImage(path);
  // A link planted where a careless replacement would put its new file.
  const std::string target = dir() + "/target";
  Spit(target, "keep me");
  for (const char* planted : {"/old.img.new", "/old.img.tmp", "/.vorna-image-XXXXXX"}) {
    ASSERT_EQ(symlink(target.c_str(), (dir() + planted).c_str()), 0);
  }
  ::testing::internal::CaptureStderr();
  std::string error;
  ASSERT_TRUE(Attach(path, &error)) << error;
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("another version"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1);  // one line
  EXPECT_EQ(PeekByte(kVideoMode), kVideoModeText);
  EXPECT_EQ(Slurp(target), "keep me");
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof(Image)));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MachineTest, LinkAtTheImagePathIsNotFollowed) {
  const std::string target = dir() + "/target";
  Spit(target, "keep me");
  const std::string path = dir() + "/link.img";
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  std::string error;
  EXPECT_FALSE(Attach(path, &error));
  EXPECT_EQ(Slurp(target), "keep me");
}

// Programs that start together on an old image replace it once, and all
// end up on the same new machine.
TEST_F(MachineTest, RacingProgramsReplaceAnOldImageOnce) {
  const std::string path = dir() + "/race.img";
  WriteStaleImage(path);
  // Holding the old image's lock lines the programs up behind it.
  const int held = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Detach();
  constexpr int kPrograms = 4;
  pid_t pids[kPrograms];
  for (int i = 0; i < kPrograms; ++i) {
    pids[i] = fork();
    if (pids[i] == 0) {
      const std::string err = dir() + "/err" + std::to_string(i);
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      std::string error;
      if (!Attach(path, &error)) _exit(1);
      struct stat img {};
      stat(path.c_str(), &img);
      Spit(dir() + "/ino" + std::to_string(i), std::to_string(img.st_ino));
      _exit(PeekByte(kVideoMode) == kVideoModeText ? 0 : 2);
    }
  }
  usleep(200 * 1000);  // let them all block on the lock
  flock(held, LOCK_UN);
  close(held);
  std::string said;
  for (int i = 0; i < kPrograms; ++i) {
    int status = 0;
    waitpid(pids[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << i;
    said += Slurp(dir() + "/err" + std::to_string(i));
  }
  std::size_t replaced = 0;
  for (std::size_t at = said.find("another version"); at != std::string::npos;
       at = said.find("another version", at + 1)) {
    ++replaced;
  }
  EXPECT_EQ(replaced, 1u) << said;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  for (int i = 0; i < kPrograms; ++i) {
    EXPECT_EQ(Slurp(dir() + "/ino" + std::to_string(i)), std::to_string(st.st_ino)) << i;
  }
}

TEST_F(MachineTest, ImageInADirectoryOthersCanWriteIsRefused) {
  const std::string open_dir = dir() + "/open";
  ASSERT_EQ(mkdir(open_dir.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
  std::string error;
  EXPECT_FALSE(Attach(open_dir + "/m.img", &error));
  EXPECT_NE(error.find("can be written by other users"), std::string::npos) << error;
  struct stat st {};
  EXPECT_NE(stat((open_dir + "/m.img").c_str(), &st), 0);  // nothing made there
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

// Threads of one process share its one holder record: their raises and
// lowers take turns (claiming the record, freeing it with the last share),
// so after any race the byte is down and no slot is left to this process.
TEST_F(MachineTest, ThreadsOfOneProcessShareOneHolderRecord) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int r = 0; r < kRounds; ++r) {
        RaiseBusy();
        RaiseBusy();
        LowerBusy();
        LowerBusy();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(PeekByte(kBusyByte), 0);
  for (const BusyHolder& h : image().host.busy_holders) {
    EXPECT_EQ(h.pid, 0);
    EXPECT_EQ(h.depth, 0u);
    EXPECT_EQ(h.steps % 2, 0u);
  }
}

// Two machines in one process, each under its own state: what is done on
// one (text, a memory block, the busy byte with this process's holder
// record) lands in its image file only, and going back to the first finds
// it as it was left.
TEST(TwoMachinesTest, EachStateWorksOnItsOwnImage) {
  struct Place {
    std::string dir;
    std::string image;
    MachineState state;
  } places[2];
  for (Place& p : places) {
    char tmpl[] = "/tmp/vorna-two-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    p.dir = tmpl;
    p.image = p.dir + "/machine.img";
  }
  MachineState* const outside = &Machine();
  const bool outside_attached = attached();
  const struct {
    char text;
    std::uint16_t paragraphs;
    bool busy;
  } work[2] = {{'A', 16, true}, {'B', 32, false}};
  for (int i = 0; i < 2; ++i) {
    ScopedMachine use(places[i].state);
    ASSERT_FALSE(attached());
    std::string error;
    ASSERT_TRUE(Attach(places[i].image, &error)) << error;
    PowerOn();
    PokeByte(FarPtr{kTextSegment, 0}, static_cast<std::uint8_t>(work[i].text));
    EXPECT_NE(AllocateBlock(work[i].paragraphs, 0x0777), 0);
    if (work[i].busy) RaiseBusy();
  }
  EXPECT_EQ(&Machine(), outside);
  EXPECT_EQ(attached(), outside_attached);

  // Each file on its own, as another process would find it.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::ifstream file(places[i].image, std::ios::binary);
    const auto owned = std::make_unique<Image>();
    Image& im = *owned;
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(&im), sizeof im));
    EXPECT_EQ(im.memory[(FarPtr{kTextSegment, 0}).linear().value], work[i].text);
    EXPECT_EQ(im.memory[kBusyByte.linear().value], work[i].busy ? 1 : 0);
    EXPECT_EQ(im.host.busy_holders[0].pid, work[i].busy ? getpid() : 0);
    const std::uint32_t first_mcb = std::uint32_t{kFirstMcbSegment} << 4;
    EXPECT_EQ(im.memory[first_mcb + 3] | im.memory[first_mcb + 4] << 8, work[i].paragraphs);
  }

  for (int i = 0; i < 2; ++i) {
    ScopedMachine use(places[i].state);
    EXPECT_EQ(image_path(), places[i].image);
    EXPECT_EQ(TextMemory()[0], work[i].text);
    if (work[i].busy) {
      LowerBusy();  // through the holder record made on this machine
      EXPECT_EQ(PeekByte(kBusyByte), 0);
      EXPECT_EQ(image().host.busy_holders[0].pid, 0);
    }
    Detach();
  }
  for (const Place& p : places) std::filesystem::remove_all(p.dir);
}

}  // namespace
}  // namespace vorna::pc
