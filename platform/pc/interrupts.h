// Raising interrupts whose vectors may lead into a resident program.
//
// On the PC a resident program hooks a vector and the CPU jumps into its
// code. Here a resident program is a background process; when a vector
// leads into the code segment of a resident recorded in the host area, the
// interrupt is delivered to that process over its Unix-domain socket and,
// where the caller needs the answer, waited for (bounded in time). A vector
// still leading to the BIOS is served here directly.
//
// A resident whose process has died is taken back as a reboot would: the
// vectors that lead into it are put back to what it recorded (or their
// power-on values), its memory blocks are wiped and freed and its host-area
// slot is cleared.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/proc_stat.h"

namespace vorna::pc {

inline constexpr int kVectorKeyboard = 0x09;
inline constexpr int kVectorTimerTick = 0x1C;
inline constexpr int kVectorIdle = 0x28;
inline constexpr int kVectorCriticalError = 0x24;

// A key event through the keyboard interrupt (09h): the scan code as port
// 60h would give it (bit 7 set for a release) and the ASCII code. Returns true
// when the key passes on to the BIOS key buffer, false when a hook consumed it.
bool KeyboardInterrupt(std::uint8_t scan, std::uint8_t ascii);

// The idle interrupt (28h), raised while a program waits for console input.
void IdleInterrupt();

// A software interrupt on vector `n` with AX = ax, delivered to the resident
// that owns the vector. Text the handler writes on the screen is also
// returned in *output. Returns false when no live resident owns the vector
// (a dead one is taken back, as a reboot would); *output then holds one line
// saying why.
bool SoftwareInterrupt(int n, std::uint16_t ax, std::string* output);

// ---- What travels to a resident ---------------------------------------------------

enum class InterruptKind : std::uint8_t { kKeyboard = 1, kIdle = 2, kSoftware = 3, kTimer = 4 };

struct InterruptRequest {
  std::uint32_t magic = 0;
  InterruptKind kind = InterruptKind::kSoftware;
  std::uint8_t vector = 0;
  std::uint8_t scan = 0;  // port 60h for a key event
  std::uint8_t ascii = 0;
  std::uint16_t ax = 0;
  std::uint16_t reserved = 0;
  FarPtr handler;  // the routine the vector leads to
};

// Raises an interrupt at an explicit handler address, as a hook's call to the
// previous handler does: the BIOS passes keys on, a resident serves it.
// Returns true when a key passes on.
bool RaiseAt(FarPtr handler, const InterruptRequest& request, std::string* output);

// ---- The resident side -----------------------------------------------------------------

// Makes this process the resident that owns `code_segment`: interrupts whose
// handler lies there are served by `service` in this process.
void ServeInProcess(std::uint16_t code_segment, InterruptService service);

// Called by a resident (process `pid`) whose hooks are free to answer: when
// it was marked as passed over, the mark goes, and programs deliver to it
// again.
void ResidentAnswers(int pid);

// Creates the listening socket at `path` (an old socket file is replaced).
// Returns the descriptor, or -1 with *error.
int ListenForInterrupts(const std::string& path, std::string* error);
// Waits up to wait_ms for one caller on `listen_fd` and serves its request
// with `service`. Returns false when nobody came.
bool ServeOneInterrupt(int listen_fd, InterruptService service, int wait_ms);

// A resident records the vectors it hooked, with their previous values, in
// its PSP (the unused FCB area at 5Ch) so that whoever finds it dead can put
// them back. Up to kMaxHookRecords vectors.
inline constexpr int kMaxHookRecords = 6;
inline constexpr std::uint16_t kHookRecordOffset = 0x5C;
void RecordHookedVector(std::uint16_t psp_segment, int vector, FarPtr previous);

// Whether the process at the other end of a socket may be talked to: the
// same user, and (expected_pid non-zero) that very process. Callers check
// the resident they deliver to; residents serve only their own user.
bool PeerTrusted(const ucred& peer, uid_t uid, pid_t expected_pid);

// ---- Liveness ---------------------------------------------------------------------------

// ProcessStartTime and ProcessStopped: platform/pc/proc_stat.h.
bool ResidentAlive(const ResidentEntry& entry);
// The live resident whose code (or data) segment is `segment`, or nullptr.
const ResidentEntry* LiveResidentWithCode(std::uint16_t segment);
const ResidentEntry* LiveResidentWithData(std::uint16_t segment);
// Takes back every resident whose process died. Takes the image's lock.
// Returns how many were taken back.
int ReclaimDeadResidents();

// How long a caller waits for a resident (tests shorten nothing: these are
// upper bounds for a wedged resident, not the usual latency).
inline constexpr int kKeyDeliveryTimeoutMs = 1000;
inline constexpr int kCommandDeliveryTimeoutMs = 5000;

}  // namespace vorna::pc
