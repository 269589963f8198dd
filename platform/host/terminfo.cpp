// Reading the terminal's capabilities from terminfo, loaded at run time.
#include "platform/host/terminfo.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

namespace vorna::host {
namespace {

// Asks terminals with the CSI u keyboard protocol (kitty, foot, WezTerm) to
// report keypad keys by their own codes, whatever NumLock says; others
// ignore it.
constexpr char kKeyProtocolOn[] = "\x1b[>1u";
constexpr char kKeyProtocolOff[] = "\x1b[<u";
// terminfo's tigetstr marks a capability that is not a string with (char*)-1.
bool IsAbsent(const char* cap) {
  return reinterpret_cast<std::uintptr_t>(cap) == static_cast<std::uintptr_t>(-1);
}

// Copies a capability string that leaves room for the key protocol switch.
bool CopyCap(char (&to)[kSmallText], const char* from) {
  if (from == nullptr || IsAbsent(from)) return false;
  if (std::strlen(from) + 8 >= kSmallText) return false;
  std::strcpy(to, from);
  return true;
}

}  // namespace

// ---- Terminfo, loaded when present -----------------------------------------
// libtinfo is opened at run time so the platform library links without it;
// without it (or without an entry for $TERM) the terminal is taken as an
// ANSI terminal with the xterm key sequences.

void ReadTerminfo(const char* term, int fd, Capabilities& caps) {
  void* lib = dlopen("libtinfo.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (lib == nullptr) lib = dlopen("libncursesw.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (lib == nullptr) return;
  using SetupTerm = int (*)(const char*, int, int*);
  using GetStr = char* (*)(const char*);
  using GetFlag = int (*)(const char*);
  using GetNum = int (*)(const char*);
  auto setup = reinterpret_cast<SetupTerm>(dlsym(lib, "setupterm"));
  auto get_str = reinterpret_cast<GetStr>(dlsym(lib, "tigetstr"));
  auto get_flag = reinterpret_cast<GetFlag>(dlsym(lib, "tigetflag"));
  auto get_num = reinterpret_cast<GetNum>(dlsym(lib, "tigetnum"));
  using SetCurTerm = void* (*)(void*);
  using DelCurTerm = int (*)(void*);
  auto set_cur_term = reinterpret_cast<SetCurTerm>(dlsym(lib, "set_curterm"));
  auto del_cur_term = reinterpret_cast<DelCurTerm>(dlsym(lib, "del_curterm"));
  int error = 0;
  if (setup == nullptr || get_str == nullptr || get_flag == nullptr || get_num == nullptr ||
      setup(term, fd, &error) != 0) {
    return;  // the library stays loaded: it is small
  }
  // Every read sets up a new terminal description; the one before is freed
  // once its strings are copied, so reading again (each program asks at
  // start and when it starts presenting) leaks nothing.
  struct FreeTerminal {
    SetCurTerm set;
    DelCurTerm del;
    ~FreeTerminal() {
      if (set != nullptr && del != nullptr) {
        if (void* old = set(nullptr)) del(old);
      }
    }
  } const free_terminal{set_cur_term, del_cur_term};
  const char* cup = get_str("cup");
  if (cup == nullptr || IsAbsent(cup) || get_flag("hc") > 0 || get_flag("gn") > 0 ||
      get_num("colors") < 8) {
    caps.usable = false;
    return;
  }
  if (CopyCap(caps.keypad_on, get_str("smkx"))) {
    std::strcat(caps.keypad_on, kKeyProtocolOn);
  }
  if (CopyCap(caps.keypad_off, get_str("rmkx"))) {
    std::strcat(caps.keypad_off, kKeyProtocolOff);
  }
  CopyCap(caps.cursor_normal, get_str("cnorm"));
  caps.truecolour = get_flag("RGB") > 0 || get_flag("Tc") > 0;
  caps.xenl = get_flag("xenl") > 0;
  caps.columns = get_num("cols");
  caps.rows = get_num("lines");
}

}  // namespace vorna::host
