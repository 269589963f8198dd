// The run-time error report.
#include "platform/dos/halt.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/console/console.h"
#include "platform/dos/current_directory.h"
#include "platform/pc/machine.h"

namespace vorna::dos {
namespace {

// FNV-1a over the function name: the same fault site gives the same place in
// every build, and different sites almost always differ.
std::uint32_t SiteHash(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (char c : text) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

// The run-time error that ended the program; RunInMachine resets it.
int g_run_error = 0;

struct ErrorMeaning {
  int code;
  std::string_view meaning;
};
constexpr ErrorMeaning kMeanings[] = {
    {2, "file not found"},
    {3, "path not found"},
    {4, "too many open files"},
    {5, "file access denied"},
    {100, "disk read error"},
    {101, "disk write error"},
    {103, "file not open"},
    {106, "invalid numeric format"},
    {200, "division by zero"},
    {205, "floating point overflow"},
    {207, "invalid floating point operation"},
};

}  // namespace

int RunErrorCode() { return g_run_error; }

std::string_view RunErrorMeaning(int code) {
  for (const ErrorMeaning& m : kMeanings) {
    if (m.code == code) return m.meaning;
  }
  return "run-time error";
}

std::string RunErrorText(int code, const char* site) {
  const std::uint32_t h = SiteHash(site);
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %04X:%04X.", code, (h >> 16) & 0x0FFFu,
                h & 0xFFFFu);
  return buf;
}

void RunError(int code, const char* site) {
  if (g_run_error == 0) g_run_error = code;
  console::WriteLine(RunErrorText(code, site));
  Terminate(code);
}

bool AttachMachine() {
  if (pc::attached()) return true;
  std::string error;
  if (pc::Attach(pc::DefaultImagePath(), &error)) return true;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
  return false;
}

int RunInMachine(const std::function<void()>& body) {
  // A message the machine's start gives (a refused or replaced image) is
  // held until the program's last frame, so that frame cannot paint it over.
  console::HoldMessagesOverTheRun();
  // Every program lives in the machine: without one it ends here, cleanly.
  if (!AttachMachine()) {
    console::ReleaseHeldMessages();
    return 1;
  }
  int status = 0;
  int signal_number = 0;
  g_run_error = 0;
  try {
    RecordCurrentDirectory();
    body();
  } catch (const Halt& halt) {
    status = halt.status;
    signal_number = halt.signal;
  } catch (const pc::NoMachine& no) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, no.message.c_str());
    status = 1;
  }
  try {
    RunEndActions();
  } catch (const Halt& halt) {
    // An end action that fails (a channel that cannot be flushed) reports
    // its own run-time error; keep the first non-zero status.
    if (status == 0) status = halt.status;
    RunEndActions();
  }
  if (signal_number != 0) {
    // The caller (a shell loop) sees the program interrupted, not failed.
    std::fflush(nullptr);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
  return status;
}

}  // namespace vorna::dos
