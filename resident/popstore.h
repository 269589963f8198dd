// popstore's start-up: installation (FindOrClaimVector, RegisterHotkey,
// HookVectors and going resident as a background process), the control runs
// and the resident process's own main loop.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorna::resident {

enum class FindResult : std::uint8_t { kClaimed, kFound, kAllTaken, kNoMemory, kIoError };

struct Claim {
  FindResult result = FindResult::kAllTaken;
  int vector = 0;         // the vector found or claimed
  std::uint16_t psp = 0;  // the new copy's program block (claimed)
  int io_error = 0;       // writing MEMORY.DAT failed (kIoError)
};

// Looks for a resident copy behind the user vectors 60h-67h, or claims the
// first free one for a new copy: allocates the program block, sets the
// mailbox idle, writes MEMORY.DAT, then puts MailboxTick on 1Ch and the
// command handler on the vector. The caller holds the image's lock.
Claim FindOrClaimVector();

// Records the hotkey, the copy's own context and the previous handlers of
// 1Ch, 09h and 28h in its data segment.
void RegisterHotkey(std::uint16_t psp, std::uint8_t text_attr);
// Puts the timer, idle and keyboard hooks on their vectors.
void HookVectors(std::uint16_t psp);

// The control code a parameter gives (1 STOP, 2 HOLD, 3 GO), 0 for anything
// else; only a to z are upper-cased.
std::uint16_t ControlCode(std::string_view parameter);

// Exit statuses of popstore's failures (each reported in one line): no live
// resident copy to talk to, all user vectors taken, not enough memory for the
// program block (8, as DOS reports it), the resident copy not starting.
inline constexpr int kStatusNoResident = 1;  // the resident copy died or does not answer
inline constexpr int kStatusAllVectorsTaken = 1;
inline constexpr int kStatusNoMemory = 8;
inline constexpr int kStatusNotStarted = 1;

// The whole program (ends through dos::Terminate / RunError).
void PopStore(int argc, char** argv);

// The resident process, started by the installing run. Returns its exit status.
int RunResidentProcess();
bool IsResidentProcess();

// Environment variable that sets the tick rate of resident copies (default
// 18.2 Hz; tests raise it to serve requests faster).
inline constexpr const char* kTickRateVariable = "VORNA_TICK_HZ";

}  // namespace vorna::resident
