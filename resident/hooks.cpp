// The hooks, the command handler and the pop-up of the resident copy.
//
// On the PC these run in interrupt context on popstore's own stack, with
// NestingDepth telling the outermost entry. Here the resident is a process
// entered from two threads (its timer tick and its socket server); the
// mutex serialises them, and NestingDepth keeps its meaning: -1 outside any
// hook, 0 in the outermost one.
#include "resident/hooks.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/console/console.h"
#include "resident/store.h"

namespace vorna::resident {
namespace {

ResidentState g_default_resident;

ResidentState& Self() { return Resident(); }
std::recursive_mutex& HookMutex() { return Resident().hook_mutex; }
std::atomic<bool>& UnloadedFlag() { return Resident().unloaded; }

ResidentData& Data() { return DataAt(Self().data); }
pc::FarPtr Entry(std::uint16_t offset) { return pc::FarPtr{Self().code, offset}; }

// Deeper than any chain of hooks calling hooks gets.
constexpr std::int16_t kMaxNesting = 64;

// The stack protocol: entered by the hooks and the command handler.
class StackProtocol {
 public:
  StackProtocol() : lock_(HookMutex()) {
    ++Self().hook_depth;
    if (UnloadedFlag()) return;
    ResidentData& d = Data();
    // The depth lives in the shared image: a value no nesting of hooks can
    // reach is taken as "outside any hook".
    if (d.nesting_depth < -1 || d.nesting_depth > kMaxNesting) d.nesting_depth = -1;
    if (++d.nesting_depth == 0) {
      // The outermost entry would switch to the own stack here; the saved
      // "interrupted stack" is only recorded.
      d.interrupted_stack = d.own_stack;
    }
  }
  ~StackProtocol() {
    --Self().hook_depth;
    if (UnloadedFlag()) return;  // the data segment is no longer ours
    --Data().nesting_depth;
  }
  StackProtocol(const StackProtocol&) = delete;
  StackProtocol& operator=(const StackProtocol&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

pc::InterruptRequest Request(pc::InterruptKind kind, int vector) {
  pc::InterruptRequest r;
  r.kind = kind;
  r.vector = static_cast<std::uint8_t>(vector);
  return r;
}

// CallPrevious: the previous handler of a chain, wherever it lives. The
// saved handlers are read from the shared image, so they are not trusted: one
// that leads back into this copy's own code (save the mailbox tick, the
// timer hook's rightful predecessor) would loop, and a chain deeper than any
// nesting of hooks reaches is one; either is cut, and the tick or key goes
// no further.
bool CallPrevious(pc::FarPtr previous, const pc::InterruptRequest& request) {
  const bool into_own_hooks =
      previous.segment == Self().code && previous != Entry(kMailboxTickOffset);
  if (into_own_hooks || Self().hook_depth > kMaxNesting) return false;
  return pc::RaiseAt(previous, request, nullptr);
}

void Say(std::string_view text, std::string* output) {
  console::WriteLine(text);
  ++pc::image().host.screen_serial;
  if (output != nullptr) {
    output->append(text);
    output->push_back('\n');
  }
}

// ---- Pop-up -------------------------------------------------------------------

void EnterPopupContext(ResidentData& d) {
  d.popup_active = 1;
  // The machine's DOS keeps no disk transfer area and no Ctrl-Break state of
  // its own, so only the critical-error vector and the current process are
  // switched.
  d.interrupted_dta = d.own_dta;
  d.saved_critical_error = pc::GetVector(pc::kVectorCriticalError);
  pc::SetVector(pc::kVectorCriticalError, Entry(kIgnoreCriticalErrorOffset));
  if (d.process_place_count > 0) {
    d.interrupted_process = pc::PeekWord(pc::FarPtr{pc::kDosSegment, d.process_places[0]});
    for (int i = 0; i < d.process_place_count && i < 2; ++i) {
      pc::PokeWord(pc::FarPtr{pc::kDosSegment, d.process_places[i]}, d.own_process);
    }
  }
}

void ShowPopup(const ResidentData& d) {
  console::SetTextAttr(static_cast<std::uint8_t>(d.text_attr));
  console::GotoXY(1, 1);
  console::Write(kPopupText);
  ++pc::image().host.screen_serial;
}

void LeavePopupContext(ResidentData& d) {
  d.popup_active = 0;
  pc::SetVector(pc::kVectorCriticalError, d.saved_critical_error);
  for (int i = 0; i < d.process_place_count && i < 2; ++i) {
    pc::PokeWord(pc::FarPtr{pc::kDosSegment, d.process_places[i]}, d.interrupted_process);
  }
}

void PopupProcedure() {
  ResidentData& d = Data();
  EnterPopupContext(d);
  ShowPopup(d);
  LeavePopupContext(d);
}

// ---- Hooks -----------------------------------------------------------------------

void TimerHook() {
  StackProtocol protocol;
  if (Unloaded()) return;
  ResidentData& d = Data();
  CallPrevious(d.previous_tick, Request(pc::InterruptKind::kTimer, pc::kVectorTimerTick));
  if (d.popup_request != 0 && pc::LoadByteAtomic(d.busy_flag) == 0) {
    d.popup_request = 0;
    PopupProcedure();
  }
}

void IdleHook() {
  StackProtocol protocol;
  if (Unloaded()) return;
  ResidentData& d = Data();
  CallPrevious(d.previous_idle, Request(pc::InterruptKind::kIdle, pc::kVectorIdle));
  if (d.popup_request != 0 && pc::LoadByteAtomic(d.busy_flag) != 0) {
    d.popup_request = 0;
    PopupProcedure();
  }
  ServeMailboxAtIdle(Self().data);
}

bool KeyboardHook(const pc::InterruptRequest& request) {
  StackProtocol protocol;
  if (Unloaded()) return true;
  ResidentData& d = Data();
  if (d.hold_flag != 0 || request.scan != d.hotkey_scan_code ||
      (pc::LoadByteAtomic(pc::kShiftState) & d.hotkey_shift_mask) != d.hotkey_shift_mask) {
    return CallPrevious(d.previous_keyboard, request);
  }
  // The hotkey: acknowledged to the keyboard and consumed. (Ports 61h and 20h
  // have no counterpart in the machine; the key is simply not passed on.)
  if (d.popup_active == 0) d.popup_request = 1;
  return false;
}

// ---- Command handler and unloading --------------------------------------------------

void ReleaseMemory(const ResidentData& d) {
  // Collected first: freeing merges free neighbours and rewrites headers.
  std::vector<std::uint16_t> owned;
  std::uint16_t header = d.first_mcb;
  for (int guard = 0; guard < 0x10000; ++guard) {
    const pc::McbInfo block = pc::ReadMcb(header);
    if (block.type != 'M') break;
    if (block.owner == d.own_process) owned.push_back(static_cast<std::uint16_t>(header + 1));
    header = static_cast<std::uint16_t>(header + block.paragraphs + 1);
  }
  for (const std::uint16_t segment : owned) pc::FreeBlock(segment);
}

void ForgetHostEntry() {
  for (pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid == getpid() && e.code_segment == Self().code) e = pc::ResidentEntry{};
  }
}

void UnloadResident(ResidentData& d, std::string* output) {
  pc::Lock lock;
  const bool ours = pc::GetVector(pc::kVectorTimerTick) == Entry(kTimerHookOffset) &&
                    pc::GetVector(pc::kVectorKeyboard) == Entry(kKeyboardHookOffset) &&
                    pc::GetVector(pc::kVectorIdle) == Entry(kIdleHookOffset);
  if (!ours) {
    d.hold_flag = 1;
    Say(kRefusedMessage, output);
    return;
  }
  pc::SetVector(pc::kVectorKeyboard, d.previous_keyboard);
  pc::SetVector(pc::kVectorIdle, d.previous_idle);
  pc::SetVector(pc::kVectorTimerTick, d.tick_at_install);
  pc::SetVector(d.command_vector, pc::FarPtr{0, 0});
  Say(kRemovedMessage, output);
  ForgetHostEntry();
  ReleaseMemory(d);
  UnloadedFlag() = true;
}

void CommandHandler(std::uint16_t code, std::string* output) {
  StackProtocol protocol;
  if (Unloaded()) return;
  ResidentData& d = Data();
  switch (code) {
    case kCodeStop:
      UnloadResident(d, output);
      break;
    case kCodeHold:
      d.hold_flag = 1;
      Say(kHeldMessage, output);
      break;
    case kCodeGo:
      d.hold_flag = 0;
      Say(kRestartedMessage, output);
      break;
    default:
      break;
  }
}

}  // namespace

ResidentState* detail::g_resident = &g_default_resident;

void BecomeResident(std::uint16_t psp) {
  ResidentState& self = Self();
  self.psp = psp;
  self.code = static_cast<std::uint16_t>(psp + kCodeFromPsp);
  self.data = static_cast<std::uint16_t>(psp + kDataFromPsp);
  UnloadedFlag() = false;
  pc::ServeInProcess(Self().code, &ServeInterrupt);
}

bool Unloaded() { return UnloadedFlag(); }

bool ServeInterrupt(const pc::InterruptRequest& request, std::string* output) {
  const bool bios_default = request.kind == pc::InterruptKind::kKeyboard;
  if (Unloaded()) return bios_default;
  switch (request.handler.offset) {
    case kCommandHandlerOffset:
      CommandHandler(request.ax, output);
      return false;
    case kTimerHookOffset:
      TimerHook();
      return false;
    case kKeyboardHookOffset:
      return KeyboardHook(request);
    case kIdleHookOffset:
      IdleHook();
      return false;
    case kMailboxTickOffset: {
      // Runs on the stack of whoever calls it: no stack protocol of its own.
      std::lock_guard<std::recursive_mutex> lock(HookMutex());
      if (!Unloaded()) MailboxTick(Self().data);
      return false;
    }
    case kPopupProcedureOffset: {
      StackProtocol protocol;
      if (!Unloaded()) PopupProcedure();
      return false;
    }
    case kIgnoreCriticalErrorOffset:
    default:
      return bios_default;
  }
}

void TimerTick() {
  if (Unloaded()) return;
  const pc::FarPtr head = pc::GetVector(pc::kVectorTimerTick);
  if (head.segment == Self().code) {
    pc::RaiseAt(head, Request(pc::InterruptKind::kTimer, pc::kVectorTimerTick), nullptr);
    return;
  }
  // The head of the chain may be a resident that died: take it back so that
  // the tick reaches this copy again.
  for (const pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid != 0 && e.code_segment == head.segment && !pc::ResidentAlive(e)) {
      pc::ReclaimDeadResidents();
      return;
    }
  }
}

}  // namespace vorna::resident
