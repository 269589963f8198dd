// Fixtures for popstore's tests.
#include "tests/resident/resident_fixture.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/pc/interrupts.h"

namespace vorna::resident {

bool ChainIsSound(std::string* why) {
  std::uint16_t header = pc::PeekWord(pc::kFirstMcbWord);
  for (int guard = 0; guard < 0x10000; ++guard) {
    const pc::McbInfo b = pc::ReadMcb(header);
    if (b.type != 'M' && b.type != 'Z') {
      *why = "bad block type at " + std::to_string(header);
      return false;
    }
    if (b.owner != 0) {
      bool live = false;
      for (const pc::ResidentEntry& e : pc::image().host.residents) {
        if (e.pid != 0 && e.psp_segment == b.owner && pc::ResidentAlive(e)) live = true;
      }
      if (!live) {
        *why = "block at " + std::to_string(header) + " owned by " + std::to_string(b.owner) +
               ", no live resident";
        return false;
      }
    }
    const std::uint32_t end = header + 1u + b.paragraphs;
    if (b.type == 'Z') {
      if (end != pc::kMemoryTopSegment) {
        *why = "chain ends at " + std::to_string(end);
        return false;
      }
      return true;
    }
    if (end >= pc::kMemoryTopSegment) {
      *why = "chain runs past the top of memory";
      return false;
    }
    header = static_cast<std::uint16_t>(end);
  }
  *why = "chain does not end";
  return false;
}

void ResidentProgramTest::TearDown() {
  KillResidents();
  pc::PowerOn();
  MachineTest::TearDown();
}

testing::ProgramResult ResidentProgramTest::Run(const std::string& program,
                                                const std::vector<std::string>& args,
                                                const std::vector<std::string>& env) {
  return testing::RunBuiltProgram(program, args, "", dir(), env);
}

std::vector<pc::ResidentEntry> ResidentProgramTest::LiveResidents() const {
  std::vector<pc::ResidentEntry> live;
  for (const pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid != 0 && pc::ResidentAlive(e)) live.push_back(e);
  }
  return live;
}

std::uint16_t ResidentProgramTest::ResidentData() const {
  const auto live = LiveResidents();
  return live.size() == 1 ? live[0].data_segment : 0;
}

void ResidentProgramTest::KillAndWait(int pid) {
  const std::uint64_t start = pc::ProcessStartTime(pid);
  if (start == 0) return;
  kill(pid, SIGKILL);
  WaitUntil([&] { return pc::ProcessStartTime(pid) != start; }, 5000);
}

void ResidentProgramTest::KillResidents() {
  for (const pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid != 0 && pc::ResidentAlive(e)) KillAndWait(e.pid);
  }
}

}  // namespace vorna::resident
