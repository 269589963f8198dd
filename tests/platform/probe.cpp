// A small program over the platform for program tests:
//   probe write COLUMN ROW ATTR TEXT   write TEXT at a place in a colour
//   probe keys N                       read N keys, printing each code
//   probe runerror N                   end with run-time error N
//   probe lines N                      print numbered lines through the BIOS path
//   probe revisit                      30 lines, then rows above rewritten (cursor,
//                                      a direct store, a screen copied out and in)
//   probe blink                        pause until a key waits, print it
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

using namespace vorna;

int main(int argc, char** argv) {
  console::Init();
  return dos::RunInMachine([&] {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "write" && argc == 6) {
      console::SetDirectVideo(false);
      console::GotoXY(std::atoi(argv[2]), std::atoi(argv[3]));
      console::SetTextAttr(static_cast<std::uint8_t>(std::strtol(argv[4], nullptr, 0)));
      console::Write(argv[5]);
    } else if (verb == "keys" && argc == 3) {
      for (int i = std::atoi(argv[2]); i > 0; --i) {
        int polled = 0;
        for (int p = 0; p < 1000; ++p) polled += console::KeyPressed() ? 1 : 0;
        const int code = console::ReadKey();
        char line[64];
        std::snprintf(line, sizeof line, "key %d%s", code, polled ? " (seen by polling)" : "");
        console::WriteLine(line);
      }
    } else if (verb == "blink") {
      // Waits as a line editor does: pauses, then looks for a key.
      while (!console::KeyPressed()) console::Delay(10);
      console::WriteLine("key " + std::to_string(console::ReadKey()));
    } else if (verb == "runerror" && argc == 3) {
      dos::RunError(std::atoi(argv[2]));
    } else if (verb == "lines" && argc == 3) {
      for (int i = 1; i <= std::atoi(argv[2]); ++i) console::WriteLine("line " + std::to_string(i));
    } else if (verb == "revisit") {
      console::ClrScr();
      for (int i = 1; i <= 30; ++i) console::WriteLine("line " + std::to_string(i));
      // Rows 1-24 now hold lines 7-30; each rewrite writes out the row before.
      console::GotoXY(1, 2);
      console::Write("*");
      pc::TextMemory()[4 * 160] = 'Z';
      console::NoteDirectStore(pc::kTextSegment, 4 * 160);
      console::GotoXY(1, 24);
      console::Write("#");
      std::uint8_t copy[4000];
      console::CopyTextOut(copy);
      console::CopyTextIn(copy);
      console::GotoXY(3, 3);
      console::Write("+");
    } else {
      std::fprintf(stderr, "usage: probe write|keys|runerror|lines|revisit ...\n");
      dos::Terminate(2);
    }
  });
}
