// Fixtures for popstore's tests: a copy claimed and hooked inside the test
// process (its interrupts served in-process), and a fixture for program
// tests that kills every resident process it started, also on failure.
#pragma once

#include <string>
#include <vector>

#include "handoff/resident_data.h"
#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wait.h"

namespace vorna::resident {

using testing::WaitUntil;

// Every block of the memory control block chain is well formed, the chain
// ends in a "Z" block at the top of conventional memory, and no block is
// owned by a process that is not a live resident.
bool ChainIsSound(std::string* why);

class ResidentProgramTest : public testing::MachineTest {
 protected:
  void TearDown() override;
  testing::ProgramResult Run(const std::string& program, const std::vector<std::string>& args = {},
                             const std::vector<std::string>& env = {});
  std::vector<pc::ResidentEntry> LiveResidents() const;
  // The live copy's data segment (the only one), or 0.
  std::uint16_t ResidentData() const;
  // SIGKILL to every recorded resident; waits until each is gone.
  void KillResidents();
  // Kills one resident and waits until its process is gone.
  void KillAndWait(int pid);
};

}  // namespace vorna::resident
