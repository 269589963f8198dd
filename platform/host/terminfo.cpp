// Reading the terminal's capabilities from terminfo.
#include "platform/host/terminfo.h"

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

// ---- Terminfo ------------------------------------------------------------------
// Without an entry for $TERM the terminal is taken as an ANSI terminal with
// the xterm key sequences. libtinfo's functions are declared here rather than
// through <term.h>, whose capability macros (columns, lines, ...) would
// rename this file's own names.

extern "C" {
struct term;
int setupterm(const char* term, int fd, int* error);
char* tigetstr(const char* name);
int tigetflag(const char* name);
int tigetnum(const char* name);
term* set_curterm(term* terminal);
int del_curterm(term* terminal);
}

void ReadTerminfo(const char* term, int fd, Capabilities& caps) {
  int error = 0;
  if (setupterm(term, fd, &error) != 0) return;
  // Every read sets up a new terminal description; it is freed once its
  // strings are copied, so reading again (each program asks at start and
  // when it starts presenting) leaks nothing.
  struct FreeTerminal {
    ~FreeTerminal() {
      if (struct term* old = set_curterm(nullptr)) del_curterm(old);
    }
  } const free_terminal;
  const auto get_str = [](const char* name) { return tigetstr(name); };
  const auto get_flag = [](const char* name) { return tigetflag(name); };
  const auto get_num = [](const char* name) { return tigetnum(name); };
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
