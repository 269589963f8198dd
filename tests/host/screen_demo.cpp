// A small program for the terminal tests: presents a fixed test screen
// through the host presenter, shows every decoded key on row 20, and ends in
// the way the key asks (normal end, exit with a status, Ctrl-C, a fault).
//
//   screen_demo [PID_FILE]   writes its process id there once presenting
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/keys.h"
#include "platform/host/terminal.h"

namespace {

using vorna::host::Frame;
using vorna::host::KeyEvent;

std::uint8_t g_text[4000];

void Put(int column, int row, const char* s, std::uint8_t attr) {
  for (; *s && column <= 80; ++s, ++column) {
    const int i = ((row - 1) * 80 + column - 1) * 2;
    g_text[i] = static_cast<std::uint8_t>(*s);
    g_text[i + 1] = attr;
  }
}

// Row 1 a title; rows 2-9 all 256 characters, 32 a row, each in its own
// colours (blinking from E0h on); row 12 blinking yellow on red.
void BuildScreen() {
  for (int i = 0; i < 4000; i += 2) {
    g_text[i] = ' ';
    g_text[i + 1] = 0x07;
  }
  Put(1, 1, "vorna screen test", 0x1F);
  for (int c = 0; c < 256; ++c) {
    const int i = ((2 + c / 32 - 1) * 80 + (c % 32) * 2) * 2;
    g_text[i] = static_cast<std::uint8_t>(c);
    g_text[i + 1] =
        static_cast<std::uint8_t>((c % 16) | ((c / 16 % 8) << 4) | (c >= 224 ? 0x80 : 0));
  }
  Put(1, 12, "BLINK", 0xCE);
}

void ShowKey(const KeyEvent& k) {
  char line[40];
  std::snprintf(line, sizeof line, "key %02X %02X %02X", k.ascii, k.scan, k.shift);
  Put(1, 20, line, 0x0A);
}

}  // namespace

int main(int argc, char** argv) {
  BuildScreen();
  if (!vorna::host::StartPresenting(STDOUT_FILENO)) {
    std::puts("not a terminal");
    return 0;
  }
  vorna::host::EnterRawMode(STDIN_FILENO);
  if (argc > 1) {
    if (FILE* f = std::fopen(argv[1], "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  Frame frame;
  frame.text = g_text;
  frame.cursor_column = 33;
  frame.cursor_row = 15;
  vorna::host::Present(frame, true);

  vorna::host::KeyDecoder decoder;
  vorna::host::ConfigureKeyDecoder(decoder, std::getenv("TERM"));
  int status = 0;
  bool done = false;
  while (!done) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const bool waiting = vorna::host::HasPending(decoder);
    const int ready = poll(&p, 1, waiting ? vorna::host::kEscapeTimeoutMs : 1000);
    KeyEvent keys[128];
    std::size_t n = 0;
    if (ready > 0) {
      std::uint8_t bytes[64];
      const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got <= 0) break;
      n = vorna::host::DecodeKeys(decoder, bytes, static_cast<std::size_t>(got), keys, 128);
    } else if (waiting) {
      n = vorna::host::FlushKeys(decoder, keys, 128);
    }
    for (std::size_t i = 0; i < n && !done; ++i) {
      ShowKey(keys[i]);
      vorna::host::Present(frame, true);
      switch (keys[i].ascii) {
        case 'q':
          done = true;
          break;
        case 'h':
          std::exit(3);  // the exit hook restores the terminal
        case 3:
          status = 255;
          done = true;
          break;
        case 'a':
          std::abort();
        case 's': {
          // An address in the unmapped first page but not null, so that a
          // sanitizer build faults for real instead of reporting a null store.
          volatile std::uintptr_t address = 16;
          *reinterpret_cast<volatile int*>(address) = 1;
          break;
        }
        default:
          break;
      }
    }
  }
  vorna::host::StopPresenting();
  vorna::host::LeaveRawMode();
  return status;
}
