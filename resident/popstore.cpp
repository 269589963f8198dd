// popstore in the foreground: installing a copy (the program block, the
// vectors, the resident process started and waited for) or controlling the
// resident one.
#include "resident/popstore.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "handoff/handoff_files.h"
#include "handoff/resident_data.h"
#include "platform/common/hex.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "resident/hooks.h"
#include "resident/resident_settings.h"

namespace vorna::resident {
namespace {

constexpr int kReadyTimeoutMs = 5000;

constexpr std::uint8_t kIret = 0xCF;

std::uint16_t CodeOf(std::uint16_t psp) { return static_cast<std::uint16_t>(psp + kCodeFromPsp); }
std::uint16_t DataOf(std::uint16_t psp) { return static_cast<std::uint16_t>(psp + kDataFromPsp); }

// Loads the program block as DOS would: PSP, code, data, stack.
std::uint16_t AllocateProgramBlock() {
  const std::uint16_t psp = pc::AllocateBlock(kProgramParagraphs, 0xFFFF);
  if (psp == 0) return 0;
  pc::PokeWord(pc::FarPtr{static_cast<std::uint16_t>(psp - 1), 1}, psp);  // owner: itself
  std::memset(pc::Pointer(pc::FarPtr{psp, 0}), 0,
              static_cast<std::size_t>(kProgramParagraphs) * 16);
  pc::PokeByte(pc::FarPtr{psp, 0}, 0xCD);  // INT 20h, as every PSP begins
  pc::PokeByte(pc::FarPtr{psp, 1}, 0x20);
  pc::PokeWord(pc::FarPtr{psp, 2}, static_cast<std::uint16_t>(psp + kProgramParagraphs));
  std::memset(pc::Pointer(pc::FarPtr{CodeOf(psp), 0}), kIret,
              static_cast<std::size_t>(kCodeParagraphs) * 16);
  ResidentData& d = DataAt(DataOf(psp));
  d.signature[0] = static_cast<std::uint8_t>(handoff::kSignatureText.size());
  std::memcpy(d.signature + 1, handoff::kSignatureText.data(), handoff::kSignatureText.size());
  d.nesting_depth = -1;
  return psp;
}

// Undoes an installation that could not finish: vectors back, block freed.
void RollBack(std::uint16_t psp) {
  pc::Lock lock;
  for (int n = 0; n < 256; ++n) {
    if (pc::GetVector(n).segment != CodeOf(psp)) continue;
    const ResidentData& d = DataAt(DataOf(psp));
    pc::FarPtr previous = pc::PowerOnVector(n);
    if (n == pc::kVectorTimerTick) previous = d.tick_at_install;
    if (n == pc::kVectorKeyboard) previous = d.previous_keyboard;
    if (n == pc::kVectorIdle) previous = d.previous_idle;
    pc::SetVector(n, previous);
  }
  std::memset(pc::Pointer(pc::FarPtr{psp, 0}), 0,
              static_cast<std::size_t>(kProgramParagraphs) * 16);
  pc::FreeBlock(psp);
}

bool SignatureMatches(std::uint16_t data_segment) { return handoff::SignatureAt(data_segment); }

[[noreturn]] void Fail(int status, const std::string& message) {
  std::fprintf(stderr, "popstore: %s\n", message.c_str());
  dos::Terminate(status);
}

// The resident's socket lives in the user's private directory, not beside
// the image: nobody else can put a socket of theirs in its place, and the
// path stays short wherever the image is. An image the user named lies in a
// directory that attaching found closed to others, so when no private
// directory can be had, the socket goes beside that image instead.
bool SocketDirectory(std::string* dir, std::string* error) {
  if (pc::PrivateDirectory(dir, error)) return true;
  const char* named = std::getenv("VORNA_MACHINE");
  if (named == nullptr || *named == '\0') return false;
  const std::string& image = pc::image_path();
  const auto slash = image.rfind('/');
  const std::string beside =
      slash == std::string::npos ? "." : image.substr(0, slash == 0 ? 1 : slash);
  char* absolute = realpath(beside.c_str(), nullptr);  // the resident starts elsewhere
  if (absolute == nullptr) return false;
  *dir = absolute;
  std::free(absolute);
  return true;
}

std::string SocketPathFor(std::uint16_t psp) {
  std::string dir;
  std::string error;
  if (!SocketDirectory(&dir, &error)) return "";
  return dir + "/popstore-" + Hex(psp) + "-" + std::to_string(getpid()) + ".sock";
}

// Why a resident could not serve a socket, checked before anything is
// installed; "" when it can.
std::string SocketProblem() {
  std::string dir;
  std::string error;
  if (!SocketDirectory(&dir, &error)) return error;
  if (SocketPathFor(0xFFFF).size() >= sizeof(sockaddr_un{}.sun_path)) {
    return "the socket path in " + dir + " would be longer than " +
           std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) +
           " characters; set XDG_RUNTIME_DIR to a shorter directory";
  }
  return "";
}

// Whether this run would install a copy: a free user vector comes before
// any installed copy (the order FindOrClaimVector looks in).
bool WouldInstall() {
  for (int v = 0x60; v <= 0x67; ++v) {
    const pc::FarPtr handler = pc::GetVector(v);
    if (handler == pc::FarPtr{0, 0}) return true;
    if (SignatureMatches(static_cast<std::uint16_t>(handler.segment + kDataFromCode))) {
      return false;
    }
  }
  return false;
}

// Forks the resident process: it leaves the session, drops the standard
// streams and runs this program afresh in resident mode.
pid_t SpawnResident(std::uint16_t psp, const std::string& socket_path, int* ready_read) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  const std::string settings =
      std::to_string(psp) + ":" + std::to_string(ready[1]) + ":" + socket_path;
  const std::string& image = pc::image_path();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    const int keep = dup2(ready[1], 3);  // the one descriptor it keeps
    for (int fd = 4; fd < 1024; ++fd) close(fd);
    (void)keep;
    const std::string fixed = std::to_string(psp) + ":3:" + socket_path;
    setenv(kResidentVariable, fixed.c_str(), 1);
    setenv("VORNA_MACHINE", image.c_str(), 1);
    char name[] = "popstore";
    char* argv[] = {name, nullptr};
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    return -1;
  }
  *ready_read = ready[0];
  (void)settings;
  return pid;
}

bool RecordResident(pid_t pid, std::uint16_t psp, const std::string& socket_path) {
  for (pc::ResidentEntry& e : pc::image().host.residents) {
    if (e.pid != 0) continue;
    e = pc::ResidentEntry{};
    e.start_time = pc::ProcessStartTime(pid);
    e.psp_segment = psp;
    e.code_segment = CodeOf(psp);
    e.data_segment = DataOf(psp);
    std::snprintf(e.socket_path, sizeof e.socket_path, "%s", socket_path.c_str());
    e.pid = pid;
    return e.start_time != 0;
  }
  return false;
}

bool WaitReady(int fd) {
  pollfd p{fd, POLLIN, 0};
  char answer[2] = {};
  const bool ok = poll(&p, 1, kReadyTimeoutMs) == 1 && read(fd, answer, 2) == 2 &&
                  answer[0] == 'o' && answer[1] == 'k';
  close(fd);
  return ok;
}

void Install(const Claim& claim, std::optional<pc::Lock>& lock) {
  const std::uint16_t psp = claim.psp;
  RegisterHotkey(psp, console::TextAttr());
  console::Write("TSR installed -- press <ALT> and ");
  console::Write("the numeric keypad <+> ");
  console::WriteLine("to activate");
  HookVectors(psp);

  const std::string socket_path = SocketPathFor(psp);
  int ready = -1;
  const pid_t pid = SpawnResident(psp, socket_path, &ready);
  if (pid < 0) {
    RollBack(psp);
    Fail(kStatusNotStarted, "cannot start the resident copy");
  }
  if (!RecordResident(pid, psp, socket_path)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    RollBack(psp);
    Fail(kStatusNotStarted, "no free slot for another resident program");
  }
  lock.reset();  // the resident maps the machine under the lock as it starts
  if (!WaitReady(ready)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pc::ReclaimDeadResidents();
    Fail(kStatusNotStarted, "the resident copy did not start");
  }
}

void ShowResidentOutput(const std::string& output) {
  if (isatty(1) && console::ShowingScreen()) {
    console::Delay(0);  // the presenter picks up what the resident wrote
  } else {
    std::fwrite(output.data(), 1, output.size(), stdout);
    std::fflush(stdout);
  }
}

void Control(int vector, int argc, char** argv) {
  if (argc < 2) {
    console::WriteLine("TSR already installed");
    return;
  }
  const std::uint16_t code = ControlCode(argv[1]);
  if (code == 0) {
    console::WriteLine("Invalid parameter -- parameters are:");
    console::WriteLine("  STOP -- unload the TSR");
    console::WriteLine("  HOLD -- suspend execution of the TSR");
    console::WriteLine("  GO   -- restart after a HOLD");
    return;
  }
  std::string output;
  if (!pc::SoftwareInterrupt(vector, code, &output)) Fail(kStatusNoResident, output);
  ShowResidentOutput(output);
}

}  // namespace

Claim FindOrClaimVector() {
  for (int v = 0x60; v <= 0x67; ++v) {
    const pc::FarPtr tick = pc::GetVector(pc::kVectorTimerTick);
    const pc::FarPtr handler = pc::GetVector(v);
    if (handler == pc::FarPtr{0, 0}) {
      const std::uint16_t psp = AllocateProgramBlock();
      if (psp == 0) return Claim{FindResult::kNoMemory, v, 0, 0};
      ResidentData& d = DataAt(DataOf(psp));
      d.tick_at_install = tick;
      d.last_index = -1;
      pc::StoreByteAtomic(pc::FarPtr{DataOf(psp), handoff::kMailboxFlagOffset}, handoff::kFlagIdle);
      if (const int e = handoff::WriteMailboxAddresses(handoff::MailboxAt(DataOf(psp))); e != 0) {
        RollBack(psp);
        return Claim{FindResult::kIoError, v, 0, e};
      }
      pc::SetVector(pc::kVectorTimerTick, pc::FarPtr{CodeOf(psp), kMailboxTickOffset});
      pc::SetVector(v, pc::FarPtr{CodeOf(psp), kCommandHandlerOffset});
      d.command_vector = static_cast<std::uint16_t>(v);
      pc::RecordHookedVector(psp, pc::kVectorTimerTick, tick);
      pc::RecordHookedVector(psp, v, pc::FarPtr{0, 0});
      return Claim{FindResult::kClaimed, v, psp, 0};
    }
    if (SignatureMatches(static_cast<std::uint16_t>(handler.segment + kDataFromCode))) {
      return Claim{FindResult::kFound, v, 0, 0};
    }
  }
  return Claim{FindResult::kAllTaken, 0, 0, 0};
}

void RegisterHotkey(std::uint16_t psp, std::uint8_t text_attr) {
  ResidentData& d = DataAt(DataOf(psp));
  d.hotkey_scan_code = kHotkeyScanCode;
  d.hotkey_shift_mask = kHotkeyShiftMask;
  d.popup_procedure = pc::FarPtr{CodeOf(psp), kPopupProcedureOffset};
  console::SetBreakCheck(false);
  d.text_attr = text_attr;
  d.own_stack = pc::FarPtr{static_cast<std::uint16_t>(DataOf(psp) + kDataParagraphs),
                           static_cast<std::uint16_t>(kStackBytes)};
  d.busy_flag = pc::kBusyByte;
  d.own_dta = pc::FarPtr{psp, 0x80};
  d.own_process = psp;
  d.first_mcb = pc::PeekWord(pc::kFirstMcbWord);

  // Find the words of the DOS data that hold the current process: while this
  // program runs the current process is its own PSP; a word that follows a
  // change of the current process is one of them.
  const std::uint16_t interrupted = pc::PeekWord(pc::kCurrentProcess);
  pc::PokeWord(pc::kCurrentProcess, psp);
  d.process_place_count = 0;
  const std::uint32_t limit = pc::FarPtr{d.first_mcb, 0}.linear().value;
  for (std::uint16_t off = 0; d.process_place_count < 2; ++off) {
    const pc::FarPtr at{pc::kDosSegment, off};
    if (at.linear().value + 1 >= limit || off == 0xFFFF) break;
    if (pc::PeekWord(at) != psp) continue;
    pc::PokeWord(pc::kCurrentProcess, static_cast<std::uint16_t>(psp + 1));
    if (pc::PeekWord(at) == psp + 1) d.process_places[d.process_place_count++] = off;
    pc::PokeWord(pc::kCurrentProcess, psp);
  }
  pc::PokeWord(pc::kCurrentProcess, interrupted);  // going resident hands it back

  d.previous_tick = pc::GetVector(pc::kVectorTimerTick);
  d.previous_keyboard = pc::GetVector(pc::kVectorKeyboard);
  d.previous_idle = pc::GetVector(pc::kVectorIdle);
}

void HookVectors(std::uint16_t psp) {
  const ResidentData& d = DataAt(DataOf(psp));
  pc::SetVector(pc::kVectorTimerTick, pc::FarPtr{CodeOf(psp), kTimerHookOffset});
  pc::SetVector(pc::kVectorIdle, pc::FarPtr{CodeOf(psp), kIdleHookOffset});
  pc::SetVector(pc::kVectorKeyboard, pc::FarPtr{CodeOf(psp), kKeyboardHookOffset});
  pc::RecordHookedVector(psp, pc::kVectorIdle, d.previous_idle);
  pc::RecordHookedVector(psp, pc::kVectorKeyboard, d.previous_keyboard);
  // The console library of this system hooks no Ctrl-Break vector (1Bh), so
  // there is nothing to put back there.
}

std::uint16_t ControlCode(std::string_view parameter) {
  std::string upper(parameter);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  if (upper == "STOP") return kCodeStop;
  if (upper == "HOLD") return kCodeHold;
  if (upper == "GO") return kCodeGo;
  return 0;
}

void PopStore(int argc, char** argv) {
  console::Init();
  std::optional<pc::Lock> lock;
  lock.emplace();
  const int taken_back = pc::ReclaimDeadResidents();
  if (taken_back > 0 && argc >= 2 && ControlCode(argv[1]) != 0) {
    Fail(kStatusNoResident, "the resident copy had died; its vectors and memory were taken back");
  }
  if (taken_back > 0) {
    std::fprintf(stderr, "popstore: a resident copy that had died was taken back\n");
  }
  if (WouldInstall()) {
    if (const std::string problem = SocketProblem(); !problem.empty()) {
      Fail(kStatusNotStarted, problem + "; not installed");
    }
  }
  const Claim claim = FindOrClaimVector();
  switch (claim.result) {
    case FindResult::kIoError:
      lock.reset();
      dos::RunError(claim.io_error);
    case FindResult::kAllTaken:
      Fail(kStatusAllVectorsTaken,
           "the user interrupt vectors 60h-67h are all in use by other programs; not installed");
    case FindResult::kNoMemory:
      Fail(kStatusNoMemory, "not enough memory to stay resident");
    case FindResult::kClaimed:
      Install(claim, lock);
      return;
    case FindResult::kFound:
      lock.reset();  // the resident takes the lock itself while it serves the command
      Control(claim.vector, argc, argv);
      return;
  }
}

}  // namespace vorna::resident
