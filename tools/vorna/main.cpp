// vorna: the front end for what users do around the suite's programs.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/common/hex.h"
#include "platform/dos/halt.h"
#include "platform/host/paint.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "tools/lsp/loop.h"
#include "tools/vorna/check.h"
#include "tools/vorna/run_build.h"
#include "tools/vorna/test_runner.h"
#include "tools/vorna/verbs.h"

namespace {

using namespace vorna;

constexpr const char* kUsage =
    "usage: vorna <verb> [options]\n"
    "\n"
    "verbs:\n"
    "  run [options] FILE   run a statement list as basrun runs its own\n"
    "  check FILE           look for likely mistakes in a statement list\n"
    "  test [PATH...]       run statement lists against their expected output\n"
    "  lsp                  a language server for editors (on standard input/output)\n"
    "  build FILE -o PROG   write a standalone program carrying a statement list\n"
    "  screen [--text|--ansi|--raw|--png FILE]\n"
    "                       show the machine's screen (default --text)\n"
    "  machine              show the machine: image, video mode, cursor, vectors,\n"
    "                       memory blocks, resident programs\n"
    "  reset                stop resident programs and power the machine on afresh\n"
    "  mail store KEY VALUE | mail lookup KEY\n"
    "                       talk to the resident store through its mailbox\n"
    "  help [VERB]          this list, or a verb's options\n"
    "  --version            the version of the suite\n"
    "\n"
    "The machine image is $VORNA_MACHINE, or one per terminal.\n"
    "Run 'vorna help VERB' or 'vorna VERB --help' for a verb's options.\n";

bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

bool AttachOrSay() { return dos::AttachMachine(); }

// The screen's form (--text, --ansi, --raw, --png) and the PNG's path from
// the words after `screen`; false (a line said why) when they are wrong.
bool ScreenOptions(int argc, char** argv, std::string* mode, std::string* png) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a != "--text" && a != "--ansi" && a != "--raw" && a != "--png") {
      tools::UsageError("screen", "unknown option '" + std::string(a) + "'");
      return false;
    }
    // One form per call: --text --ansi asks for two things at once.
    if (!mode->empty() && *mode != a) {
      tools::UsageError("screen", *mode + " and " + argv[i] + " cannot be combined");
      return false;
    }
    *mode = a;
    if (a == "--png") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        tools::UsageError("screen", "--png needs a FILE");
        return false;
      }
      *png = argv[++i];
    }
  }
  if (mode->empty()) *mode = "--text";
  return true;
}

// Text memory's rows as UTF-8 lines; with `colours`, each change of attribute
// as the presenter's 16-colour escape.
std::string ScreenRows(const std::uint8_t* text, bool colours) {
  std::string out;
  for (int row = 0; row < pc::kTextRows; ++row) {
    const std::uint8_t* r = text + row * pc::kTextColumns * 2;
    if (!colours) {
      char line[RowUtf8Bytes(pc::kTextColumns)];
      out.append(line, static_cast<std::size_t>(RowUtf8(r, pc::kTextColumns, line)));
      out += '\n';
      continue;
    }
    const int end = UsedColumns(r, pc::kTextColumns);
    int last_attr = -1;
    for (int c = 0; c < end; ++c) {
      const std::uint8_t at = r[c * 2 + 1];
      if (at != last_attr) {
        char sgr[host::kMaxFullSgrBytes];
        out.append(sgr, host::WriteFullSgr(at, host::ColourMode::kAnsi16, sgr));
        last_attr = at;
      }
      out += Cp437Utf8(r[c * 2]);
    }
    if (last_attr >= 0) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

int Screen(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf(
        "usage: vorna screen [--text | --ansi | --raw | --png FILE]\n"
        "  --text  the 25 rows as UTF-8 text, trailing blanks cut (default)\n"
        "  --ansi  the rows with their colours as ANSI escape sequences\n"
        "  --raw   the 4000 bytes of text memory (character, attribute per cell)\n"
        "  --png   write the screen, text or graphics mode, as a PNG file\n");
    return 0;
  }
  std::string mode;
  std::string png;
  if (!ScreenOptions(argc, argv, &mode, &png)) return 2;
  if (!AttachOrSay()) return 1;
  const std::uint8_t* t = pc::TextMemory();
  if (mode == "--raw") {
    return std::fwrite(t, 1, pc::kTextBytes, stdout) == pc::kTextBytes ? 0 : 1;
  }
  if (mode == "--png") return tools::WritePng(png);
  if (pc::PeekByte(pc::kVideoMode) == pc::kVideoModeGraphics) {
    // Text memory is not what a graphics screen shows.
    std::fprintf(stderr,
                 "vorna screen: the screen is in graphics mode (640 x 480); save it as a picture "
                 "with 'vorna screen --png FILE'\n");
    return 1;
  }
  const std::string out = ScreenRows(t, mode == "--ansi");
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int Machine(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf(
        "usage: vorna machine\n  shows the image path, video mode, cursor, busy byte, vectors "
        "60h-67h, memory blocks and resident programs\n");
    return 0;
  }
  if (argc > 1) {
    return tools::UsageError("machine", "unexpected argument '" + std::string(argv[1]) + "'");
  }
  if (!AttachOrSay()) return 1;
  std::printf("image       %s\n", pc::image_path().c_str());
  std::printf("video mode  %02Xh\n", pc::PeekByte(pc::kVideoMode));
  std::printf("cursor      column %d, row %d\n", pc::PeekByte(pc::kCursorPage0) + 1,
              pc::PeekByte(pc::kCursorRow) + 1);
  const std::uint8_t busy = pc::LoadByteAtomic(pc::kBusyByte);
  std::printf("busy byte   %u", busy);
  for (const auto& h : pc::image().host.busy_holders) {
    if (h.pid != 0 && h.depth != 0) std::printf("  (pid %d: %u)", h.pid, h.depth);
  }
  std::printf("\n");
  std::printf("vectors\n");
  for (int v = 0x60; v <= 0x67; ++v) {
    const pc::FarPtr p = pc::GetVector(v);
    std::printf("  %02Xh  %s:%s\n", v, Hex(p.segment, 4).c_str(), Hex(p.offset, 4).c_str());
  }
  std::printf("memory blocks\n");
  pc::WalkBlocks([](const pc::McbInfo& b) {
    std::printf("  %s  %c  owner %s  %5u paragraphs%s\n", Hex(b.segment, 4).c_str(), b.type,
                Hex(b.owner, 4).c_str(), b.paragraphs, b.owner == 0 ? "  (free)" : "");
    return true;
  });
  std::printf("resident programs\n");
  int count = 0;
  for (const auto& r : pc::image().host.residents) {
    if (r.pid == 0) continue;
    ++count;
    const bool alive = kill(r.pid, 0) == 0;
    std::printf("  pid %d%s  psp %s  code %s  data %s\n", r.pid, alive ? "" : " (dead)",
                Hex(r.psp_segment, 4).c_str(), Hex(r.code_segment, 4).c_str(),
                Hex(r.data_segment, 4).c_str());
  }
  if (count == 0) std::printf("  none\n");
  return 0;
}

constexpr int kResetRounds = 5;
constexpr int kResidentEndWaitMs = 2000;

// Waits until none of `residents` lives (a zombie has let go of the image).
bool WaitGone(const std::vector<pc::ResidentEntry>& residents, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    bool any = false;
    for (const auto& r : residents) any = any || pc::ResidentAlive(r);
    if (!any) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int Reset(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf(
        "usage: vorna reset\n  stops resident programs and powers the machine on "
        "afresh\n");
    return 0;
  }
  if (argc > 1) {
    return tools::UsageError("reset", "unexpected argument '" + std::string(argv[1]) + "'");
  }
  if (!AttachOrSay()) return 1;
  // The machine is powered on only once no resident is left to write into
  // it. They are waited for outside the image's lock, which a resident's
  // last tick may need; a resident started meanwhile makes another round.
  for (int round = 0; round < kResetRounds; ++round) {
    std::vector<pc::ResidentEntry> live;
    {
      pc::Lock lock;
      for (const auto& r : pc::image().host.residents) {
        if (pc::ResidentAlive(r)) live.push_back(r);
      }
      if (live.empty()) {
        pc::PowerOn();
        return 0;
      }
    }
    for (const auto& r : live) {
      kill(r.pid, SIGTERM);
      kill(r.pid, SIGCONT);  // a stopped resident must run to see it
    }
    if (!WaitGone(live, kResidentEndWaitMs)) {
      for (const auto& r : live) {
        if (pc::ResidentAlive(r)) kill(r.pid, SIGKILL);
      }
      WaitGone(live, kResidentEndWaitMs);
    }
  }
  std::fprintf(stderr,
               "vorna reset: resident programs would not end; the machine was left as it was\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return tools::UsageError("", "missing verb");
  static char help_option[] = "--help";
  if (std::strcmp(argv[1], "help") == 0 && argc > 2) {  // vorna help VERB: vorna VERB --help
    argv[1] = argv[2];
    argv[2] = help_option;
    argc = 3;
  }
  const std::string_view verb = argv[1];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (verb == "--version" || verb == "version") {
    std::printf("vorna %s\n", VORNA_VERSION);
    return 0;
  }
  if (verb == "screen") return Screen(argc - 1, argv + 1);
  if (verb == "machine") return Machine(argc - 1, argv + 1);
  if (verb == "reset") return Reset(argc - 1, argv + 1);
  if (verb == "run") return tools::Run(argc - 1, argv + 1);
  if (verb == "build") return tools::Build(argc - 1, argv + 1);
  if (verb == "check") return tools::VornaCheck(argc - 1, argv + 1);
  if (verb == "test") return tools::VornaTest(argc - 1, argv + 1);
  if (verb == "lsp") return lsp::VornaLsp(argc - 1, argv + 1);
  if (verb == "mail") return tools::Mail(argc - 1, argv + 1);
  return tools::UsageError("", "unknown verb '" + std::string(verb) + "'");
}
