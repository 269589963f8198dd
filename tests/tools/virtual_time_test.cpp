// A run in virtual time does and shows exactly what the same run does in
// real time: random statement lists with INPUT, INKEY$, BEEP, faulty
// expressions and a file, each run both ways with the same piped keys on
// machines of their own, compared by exit status, transcript, screen
// (every byte of text memory), the file written and the tone log; and
// vidtest, whose tones are its pauses.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace vorna::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string transcript;
  std::string errors;
  std::string screen;
  std::string file;
  std::string tones;
};

std::string Slurp(const fs::path& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

// A statement list of `count` statements between an OPEN and a CLOSE of
// channel 1, drawn from the statements that wait, sound, read keys, move the
// cursor or fail.
std::string RandomList(std::mt19937& rng, int count) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string list = "OPEN \"out.txt\" FOR OUTPUT AS 1\n";
  for (int i = 0; i < count; ++i) {
    switch (pick(9)) {
      case 0:
        list += "INPUT \"Name\" , A$\nWRITE 1 , A$\n";
        break;
      case 1:
        list += "INPUT N\nPRINT \"twice\" ; N * 2\n";
        break;
      case 2:
        list += "BEEP " + std::to_string(100 + pick(900)) + " , " + std::to_string(pick(12)) + "\n";
        break;
      case 3:
        list += "LET K$ = INKEY$\nPRINT \"key\" ; K$\n";
        break;
      case 4:
        list +=
            "GOTOXY " + std::to_string(1 + pick(80)) + " , " + std::to_string(1 + pick(25)) + "\n";
        break;
      case 5:
        list += "INK " + std::to_string(pick(16)) + "\nPRINT \"colour\"\n";
        break;
      case 6:
        list += "LET X = 2 * * " + std::to_string(pick(9)) + "\n";  // a syntax error
        break;
      case 7:
        list += "PRINT \"line\" ; " + std::to_string(pick(1000)) + " / 7\n";
        break;
      default:
        list += "BEEP 10 , 3\n";  // silent, but it waits
        break;
    }
  }
  return list + "CLOSE 1\n";
}

std::string RandomKeys(std::mt19937& rng, int count) {
  static constexpr char kKeys[] = "ab1 9\"x-\r\r\r\x08";
  std::string keys;
  for (int i = 0; i < count; ++i) keys += kKeys[rng() % (sizeof kKeys - 1)];
  return keys;
}

class VirtualTimeTest : public MachineTest {
 protected:
  // Runs `vorna run list.bas` (or `program` when given) in a folder of its
  // own named after the time.
  Outcome RunIn(const std::string& time, const std::string& list, const std::string& keys,
                const std::string& program = {}) {
    const fs::path run_dir = fs::path(dir()) / time;
    fs::create_directories(run_dir);
    {
      FILE* f = std::fopen((run_dir / "list.bas").c_str(), "wb");
      std::fwrite(list.data(), 1, list.size(), f);
      std::fclose(f);
    }
    const std::vector<std::string> env = {"VORNA_TIME=" + time,
                                          "VORNA_MACHINE=" + (run_dir / "machine.img").string(),
                                          "VORNA_TONE_LOG=" + (run_dir / "tones.log").string()};
    Outcome o;
    const ProgramResult run =
        program.empty() ? RunBuiltProgram("vorna", {"run", "list.bas"}, keys, run_dir, env)
                        : RunBuiltProgram(program, {}, keys, run_dir, env);
    o.status = run.status;
    o.transcript = run.out;
    o.errors = run.err;
    o.screen = RunBuiltProgram("vorna", {"screen", "--raw"}, "", run_dir, env).out;
    o.file = Slurp(run_dir / "out.txt");
    o.tones = Slurp(run_dir / "tones.log");
    return o;
  }
};

TEST_F(VirtualTimeTest, RandomListsRunTheSameInVirtualAndRealTime) {
  std::mt19937 rng(20261218);
  for (int round = 0; round < 4; ++round) {
    const std::string list = RandomList(rng, 10);
    const std::string keys = RandomKeys(rng, 8);
    SCOPED_TRACE("list:\n" + list);
    const Outcome real = RunIn("real", list, keys);
    const Outcome counted = RunIn("virtual", list, keys);
    EXPECT_EQ(counted.status, real.status);
    EXPECT_EQ(counted.transcript, real.transcript);
    EXPECT_EQ(counted.errors, real.errors);
    EXPECT_EQ(counted.screen.size(), 4000U);
    EXPECT_EQ(counted.screen, real.screen);
    EXPECT_EQ(counted.file, real.file);
    EXPECT_EQ(counted.tones, real.tones);
    fs::remove_all(fs::path(dir()) / "real");
    fs::remove_all(fs::path(dir()) / "virtual");
  }
}

// vidtest's two tones and its writing into video memory.
TEST_F(VirtualTimeTest, VidtestRunsTheSameInVirtualAndRealTime) {
  const Outcome real = RunIn("real", "", "", "vidtest");
  const Outcome counted = RunIn("virtual", "", "", "vidtest");
  EXPECT_EQ(counted.status, real.status);
  EXPECT_EQ(counted.transcript, real.transcript);
  EXPECT_EQ(counted.screen, real.screen);
  EXPECT_NE(real.tones, "");
  EXPECT_EQ(counted.tones, real.tones);
}

}  // namespace
}  // namespace vorna::testing
