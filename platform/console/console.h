// The text-console library the programs call on: text mode, colours, the
// cursor, character output through the video BIOS or straight into text
// memory, keys, line input, the speaker and delays.
//
// The screen and the cursor live in the shared machine (platform/pc). This
// library keeps what a program's console library keeps on a PC (the text
// attribute, the window, the direct-video switch) and the host side of the
// console: the key queues, the transcript's own copy of the screen,
// presentation and the speaker (console_state.h), reaching the terminal only
// through its port (terminal_port.h). Positions count from 1 in the window
// (the whole 80 x 25 screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/common/text.h"

namespace vorna::console {

// Sets up the console for a program: attaches the machine, switches a
// graphics screen to text mode 3 (cleared, cursor home), takes the text
// attribute from the screen cell under the cursor (without its blink bit),
// chooses the output (on a terminal: lines at the shell's cursor, then,
// from the program's first act that needs the whole screen, the screen
// presented; else the transcript) and prepares the keyboard; from here on a
// program's last words (dos::TerminateWithMessage) are written on the
// console. Idempotent.
void Init();
// For tests and the resident's background process: the same set-up with no
// terminal, no transcript and the video mode left as it is; keys come only
// from PushKey. A fresh call resets the console's own state.
void InitHeadless();
void PushKey(std::uint8_t ascii, std::uint8_t scan = 0);

namespace internal {
struct ConsoleDevice;
}
// Runs the console on a state of its own until the scope ends (tests, a
// second machine in one process), then puts the previous state back. The
// new state starts as before Init: set it up inside the scope.
class ScopedConsole {
 public:
  ScopedConsole();
  ~ScopedConsole();
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;

 private:
  std::unique_ptr<internal::ConsoleDevice> own_;
  internal::ConsoleDevice* previous_;
};
// Whether the machine's screen is presented on the terminal (the program
// has done something that needs the whole screen). A program that has not may print what others
// wrote on its behalf as plain lines instead.
bool ShowingScreen();
// Presents the final screen, writes the transcript's last row and restores
// the terminal. Registered with the program's end actions by Init().
void Shutdown();

// ---- Mode, colours, window ----------------------------------------------------
void TextMode();             // mode 3 (80 x 25 colour): clears the screen, resets window and cursor
void TextColor(int colour);  // low byte: foreground = colour & 15, blink if colour > 15
void TextBackground(int colour);  // background = colour & 7
std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);
void ClrScr();  // blanks in the current attribute, cursor to 1,1

// ---- Cursor ----------------------------------------------------------------------
void GotoXY(int column, int row);  // outside the window: ignored
int WhereX();
int WhereY();
// Both at once, for callers that take the position after every write.
struct CursorPosition {
  int column;
  int row;
};
CursorPosition WhereXY();
void SetCursorVisible(bool visible);

// ---- Output -------------------------------------------------------------------------
// Direct video on: characters are stored straight into text memory; off:
// they go through the video BIOS teletype (which in graphics mode draws the
// glyph into the frame buffer). Both handle CR, LF, BS and BEL as controls
// and scroll the window at the bottom row.
void SetDirectVideo(bool on);
bool DirectVideo();
void WriteChar(char c);
void Write(std::string_view text);
void WriteLine(std::string_view text = {});
// Write(text.substr(0, split)), Write(text.substr(split)) and, with
// `line_end`, WriteLine(): one pass over the text where no frame can be
// presented or recorded between them (PRINT writes an item, its blank and
// the line end).
void WriteParts(std::string_view text, std::size_t split, bool line_end);

// ---- Keyboard ----------------------------------------------------------------------
bool KeyPressed();       // cheap; never blocks
std::uint8_t ReadKey();  // blocks; an extended key reads as 0, then its scan code
// Line input with echo, Backspace and Enter. Enter is not echoed: the cursor
// stays behind the typed text (a program that wants a new line writes one).
Text255 ReadLine();
// Ctrl-C / Ctrl-Break ends the program while on: ^C is written, the end
// actions run (terminal restored), then the program ends by SIGINT.
void SetBreakCheck(bool on);

// ---- Speaker and time
// Every tone is observable: when $VORNA_TONE_LOG names a file, each tone is
// appended to it as a line "<frequency_hz> <duration_ms>" when it stops.
// --------------------------------------------------------------
void Sound(int frequency_hz);  // 18 Hz and below: silent
void NoSound();
// A sleep that shows changes; with piped keys and an empty key buffer it
// lets one key through, as a person typing during the pause.
void Delay(int duration_ms);

// ---- A child on the screen
// Runs argv (argv[0] a path) on a pseudo-terminal and waits for it. What it
// writes is drawn through the video BIOS teletype at the cursor (CR, LF, BS,
// BEL, tab, wrap, scroll; escape sequences consumed), so it shows on the
// terminal and in the transcript, and the cursor stays where it left it.
// Keys typed at the terminal meanwhile go to the child; with keys from a pipe
// its input is empty and the piped keys stay for the program. Returns the
// wait status, -1 when it could not start.
int RunChild(char* const argv[], char* const envp[]);

// ---- The terminal lent and taken back
// A full-screen child (an editor run by SHELL) gets the real terminal:
// presenting stops and raw mode ends until TakeBackTerminal, which draws the
// screen afresh. `stderr_fd` is the terminal's own standard error, for the
// child (fd 2 may point at the held messages).
struct TerminalLoan {
  bool presenting = false;
  int stderr_fd = 2;
};
TerminalLoan LendTerminal();
void TakeBackTerminal(const TerminalLoan& loan);
// Standard error held from a program's start, when standard output is a
// terminal the program may present on, so that frames cannot paint over
// messages; ReleaseHeldMessages writes them out below the last frame.
void HoldMessagesOverTheRun();
void ReleaseHeldMessages();

// ---- Screen copies -----------------------------------------------------------------
void CopyTextOut(std::uint8_t (&out)[4000]);
void CopyTextIn(const std::uint8_t (&in)[4000]);
// A store straight into text memory that did not pass the console (a
// program poking video memory): the transcript takes the cell from there.
// Stores outside text memory are ignored.
void NoteDirectStore(std::uint16_t segment, std::uint16_t offset);

}  // namespace vorna::console
