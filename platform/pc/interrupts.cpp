// Interrupt raising: vectors that still lead to the BIOS are served here;
// vectors that lead into a resident program's code segment are delivered to
// that resident's process (platform/pc/ipc.cpp), with a liveness check
// (process id and start time) so that a dead resident is taken back instead
// of being waited for. Also the vectors a resident hooked, and taking back
// the vectors and memory of residents that died.
#include "platform/pc/interrupts.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pc/ipc.h"

namespace vorna::pc {
namespace {

using ipc::Deliver;
using ipc::Delivered;

using LocalResident = MachineState::LocalResident;

LocalResident& Local() { return Machine().local; }

const ResidentEntry* ResidentWithCode(std::uint16_t segment, bool live) {
  if (segment == 0) return nullptr;
  for (const ResidentEntry& e : image().host.residents) {
    if (e.pid != 0 && e.code_segment == segment && ResidentAlive(e) == live) return &e;
  }
  return nullptr;
}

// What the BIOS does with an interrupt nobody hooked: keys pass on.
bool BiosDefault(const InterruptRequest& request) {
  return request.kind == InterruptKind::kKeyboard;
}

// A resident that did not answer a key or idle interrupt is marked in the
// image, and every program passes it over (its hooks are skipped, keys go on
// to the BIOS) until it answers again and clears the mark itself: the wait
// for it is paid once, not by each program and each key. Each program tells
// its user once.
bool PassingOver(const ResidentEntry& entry) {
  const PassedOverResident& p = image().host.passed_over;
  return __atomic_load_n(&p.pid, __ATOMIC_ACQUIRE) == entry.pid &&
         __atomic_load_n(&p.start_time, __ATOMIC_ACQUIRE) == entry.start_time;
}

void TellPassedOver(const ResidentEntry& entry, int vector) {
  MachineState::PassedOver& told = Machine().passed_over;
  if (told.pid == entry.pid && told.start_time == entry.start_time) return;
  told = MachineState::PassedOver{entry.pid, entry.start_time};
  char vector_name[8];
  std::snprintf(vector_name, sizeof vector_name, "%02Xh", vector & 0xFF);
  std::fprintf(stderr,
               "vorna: the resident program on interrupt %s (pid %d) %s; it is passed over. "
               "`vorna reset` recovers the machine.\n",
               vector_name, entry.pid,
               ProcessStopped(entry.pid) ? "is stopped" : "does not answer");
}

void PassOver(const ResidentEntry& entry, int vector) {
  PassedOverResident& p = image().host.passed_over;
  __atomic_store_n(&p.pid, 0, __ATOMIC_RELEASE);  // no half-written mark is ever read as whole
  __atomic_store_n(&p.start_time, entry.start_time, __ATOMIC_RELEASE);
  __atomic_store_n(&p.pid, entry.pid, __ATOMIC_RELEASE);
  TellPassedOver(entry, vector);
}

enum class Raised { kServed, kTookBackDead, kNoResident, kUnreachable, kImpostor };

Raised RaiseOnce(FarPtr handler, const InterruptRequest& request, bool* passed, std::string* output,
                 int timeout_ms) {
  *passed = BiosDefault(request);
  const LocalResident& local = Local();
  if (local.service != nullptr && handler.segment == local.code_segment) {
    InterruptRequest here = request;
    here.handler = handler;
    *passed = local.service(here, output);
    return Raised::kServed;
  }
  if (handler == PowerOnVector(request.vector) || handler.segment == kBiosCodeSegment) {
    return Raised::kNoResident;
  }
  if (const ResidentEntry* live = ResidentWithCode(handler.segment, true)) {
    const ResidentEntry entry = *live;
    if (request.kind != InterruptKind::kSoftware && PassingOver(entry)) {
      TellPassedOver(entry, request.vector);
      return Raised::kUnreachable;
    }
    InterruptRequest there = request;
    there.handler = handler;
    switch (Deliver(entry, there, passed, output, timeout_ms)) {
      case Delivered::kServed:
        return Raised::kServed;
      case Delivered::kUnreachable:
        *passed = BiosDefault(request);
        if (request.kind != InterruptKind::kSoftware) PassOver(entry, request.vector);
        return Raised::kUnreachable;
      case Delivered::kImpostor:
        *passed = BiosDefault(request);
        return Raised::kImpostor;
      case Delivered::kDead:
        *passed = BiosDefault(request);
        ReclaimDeadResidents();
        return Raised::kTookBackDead;
    }
  }
  if (ResidentWithCode(handler.segment, false) != nullptr) {
    ReclaimDeadResidents();
    return Raised::kTookBackDead;
  }
  return Raised::kNoResident;
}

// Raises through a vector; when it led into a dead resident, the vector has
// been put back and is raised once more.
bool RaiseVector(int n, InterruptRequest request, int timeout_ms) {
  request.vector = static_cast<std::uint8_t>(n);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const FarPtr handler = GetVector(n);
    if (handler == PowerOnVector(n)) return BiosDefault(request);  // fast path: no hook
    bool passed = true;
    if (RaiseOnce(handler, request, &passed, nullptr, timeout_ms) != Raised::kTookBackDead) {
      return passed;
    }
  }
  return BiosDefault(request);
}

bool UnreachableStopped(FarPtr handler) {
  const ResidentEntry* e = ResidentWithCode(handler.segment, true);
  return e != nullptr && ProcessStopped(e->pid);
}

std::string VectorName(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", n & 0xFF);
  return buf;
}

void WipeAndFreeBlocksOf(std::uint16_t owner) {
  std::vector<std::uint16_t> blocks;
  WalkBlocks([&](const McbInfo& b) {
    if (b.owner == owner) blocks.push_back(b.segment);
    return true;
  });
  for (const std::uint16_t header : blocks) {
    const McbInfo b = ReadMcb(header);
    // The size comes from the image: never wipe past conventional memory.
    const std::uint32_t start = (std::uint32_t{header} + 1) * 16;
    const std::uint32_t end =
        std::min<std::uint32_t>(start + std::uint32_t{b.paragraphs} * 16, kMemoryTopSegment * 16u);
    if (start < end) std::memset(image().memory + start, 0, end - start);
    FreeBlock(static_cast<std::uint16_t>(header + 1));
  }
}

// The previous value a resident recorded for vector n, if any.
bool RecordedPrevious(std::uint16_t psp, int n, FarPtr* previous) {
  const std::uint8_t count = PeekByte(FarPtr{psp, kHookRecordOffset});
  for (int i = 0; i < count && i < kMaxHookRecords; ++i) {
    const auto at = static_cast<std::uint16_t>(kHookRecordOffset + 1 + i * 5);
    if (PeekByte(FarPtr{psp, at}) != n) continue;
    previous->segment = PeekWord(FarPtr{psp, static_cast<std::uint16_t>(at + 1)});
    previous->offset = PeekWord(FarPtr{psp, static_cast<std::uint16_t>(at + 3)});
    return true;
  }
  return false;
}

}  // namespace

bool KeyboardInterrupt(std::uint8_t scan, std::uint8_t ascii) {
  InterruptRequest request;
  request.kind = InterruptKind::kKeyboard;
  request.scan = scan;
  request.ascii = ascii;
  return RaiseVector(kVectorKeyboard, request, kKeyDeliveryTimeoutMs);
}

void IdleInterrupt() {
  InterruptRequest request;
  request.kind = InterruptKind::kIdle;
  RaiseVector(kVectorIdle, request, kKeyDeliveryTimeoutMs);
}

bool SoftwareInterrupt(int n, std::uint16_t ax, std::string* output) {
  InterruptRequest request;
  request.kind = InterruptKind::kSoftware;
  request.vector = static_cast<std::uint8_t>(n);
  request.ax = ax;
  const FarPtr handler = GetVector(n);
  std::string text;
  bool passed = false;
  const Raised raised = RaiseOnce(handler, request, &passed, &text, kCommandDeliveryTimeoutMs);
  if (raised == Raised::kServed) {
    if (output != nullptr) *output += text;
    return true;
  }
  if (output != nullptr) {
    switch (raised) {
      case Raised::kTookBackDead:
        *output = "the resident program on interrupt " + VectorName(n) +
                  " had died; its vectors and memory were taken back";
        break;
      case Raised::kUnreachable:
        *output = "the resident program on interrupt " + VectorName(n) +
                  (UnreachableStopped(handler) ? " is stopped" : " does not answer") +
                  "; `vorna reset` recovers the machine";
        break;
      case Raised::kImpostor:
        *output = "the socket of the resident program on interrupt " + VectorName(n) +
                  " is held by another process; refused";
        break;
      default:
        *output = "no resident program owns interrupt " + VectorName(n);
        break;
    }
  }
  return false;
}

bool RaiseAt(FarPtr handler, const InterruptRequest& request, std::string* output) {
  bool passed = BiosDefault(request);
  const int timeout_ms =
      request.kind == InterruptKind::kSoftware ? kCommandDeliveryTimeoutMs : kKeyDeliveryTimeoutMs;
  RaiseOnce(handler, request, &passed, output, timeout_ms);
  return passed;
}

void ResidentAnswers(int pid) {
  PassedOverResident& p = image().host.passed_over;
  std::int32_t marked = pid;
  __atomic_compare_exchange_n(&p.pid, &marked, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

void ServeInProcess(std::uint16_t code_segment, InterruptService service) {
  Local() = LocalResident{code_segment, service};
}

void RecordHookedVector(std::uint16_t psp_segment, int vector, FarPtr previous) {
  const FarPtr count_at{psp_segment, kHookRecordOffset};
  std::uint8_t count = PeekByte(count_at);
  int slot = 0;
  while (slot < count && slot < kMaxHookRecords &&
         PeekByte(FarPtr{psp_segment,
                         static_cast<std::uint16_t>(kHookRecordOffset + 1 + slot * 5)}) != vector) {
    ++slot;
  }
  if (slot >= kMaxHookRecords) return;
  const auto at = static_cast<std::uint16_t>(kHookRecordOffset + 1 + slot * 5);
  PokeByte(FarPtr{psp_segment, at}, static_cast<std::uint8_t>(vector));
  PokeWord(FarPtr{psp_segment, static_cast<std::uint16_t>(at + 1)}, previous.segment);
  PokeWord(FarPtr{psp_segment, static_cast<std::uint16_t>(at + 3)}, previous.offset);
  if (slot == count) PokeByte(count_at, static_cast<std::uint8_t>(count + 1));
}

bool ResidentAlive(const ResidentEntry& entry) {
  if (entry.pid <= 0) return false;
  const std::uint64_t start = ProcessStartTime(entry.pid);
  return start != 0 && start == entry.start_time;
}

const ResidentEntry* LiveResidentWithCode(std::uint16_t segment) {
  return ResidentWithCode(segment, true);
}

const ResidentEntry* LiveResidentWithData(std::uint16_t segment) {
  if (segment == 0) return nullptr;
  for (const ResidentEntry& e : image().host.residents) {
    if (e.pid != 0 && e.data_segment == segment && ResidentAlive(e)) return &e;
  }
  return nullptr;
}

int ReclaimDeadResidents() {
  Lock lock;
  HostArea& host = image().host;
  std::vector<int> dead;
  for (int i = 0; i < kMaxResidents; ++i) {
    if (host.residents[i].pid != 0 && !ResidentAlive(host.residents[i])) dead.push_back(i);
  }
  if (dead.empty()) return 0;
  auto dead_owner = [&](std::uint16_t segment) -> const ResidentEntry* {
    for (int i : dead) {
      if (host.residents[i].code_segment == segment) return &host.residents[i];
    }
    return nullptr;
  };
  for (int n = 0; n < 256; ++n) {
    // A chain of dead residents unwinds one hook at a time.
    for (int guard = 0; guard <= kMaxResidents; ++guard) {
      const ResidentEntry* owner = dead_owner(GetVector(n).segment);
      if (owner == nullptr) break;
      FarPtr previous = PowerOnVector(n);
      if (!RecordedPrevious(owner->psp_segment, n, &previous)) previous = PowerOnVector(n);
      SetVector(n, previous);
      if (guard == kMaxResidents) SetVector(n, PowerOnVector(n));
    }
  }
  for (int i : dead) {
    ResidentEntry& e = host.residents[i];
    WipeAndFreeBlocksOf(e.psp_segment);
    const std::string path(e.socket_path, strnlen(e.socket_path, sizeof e.socket_path));
    if (!path.empty()) unlink(path.c_str());
    e = ResidentEntry{};
  }
  return static_cast<int>(dead.size());
}

}  // namespace vorna::pc
