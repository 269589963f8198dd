// The host terminal: presenting the machine's screen on a tty and bringing
// the terminal back to the mode it had on every exit path. Only the console
// calls it (through its terminal port); nothing above the console sees this
// header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorna::host {

// What one frame shows: the 4000 bytes of text memory (or, in graphics
// mode, the frame buffer and palette), the cursor and its visibility.
struct Frame {
  const std::uint8_t* text = nullptr;     // 4000 bytes, character then attribute
  const std::uint8_t* pixels = nullptr;   // 640 x 480 palette indices, graphics mode only
  const std::uint8_t* palette = nullptr;  // 16 colour numbers, graphics mode only
  bool graphics = false;
  // Graphics mode, optional: the text cells drawn on the picture (80 x 30,
  // character then palette index; 0 where there is none), which a half-block
  // picture writes as characters.
  const std::uint8_t* graphics_text = nullptr;
  int cursor_column = 1;  // 1-based
  int cursor_row = 1;
  bool cursor_visible = true;
};

// Starts presenting on the terminal at fd (raw mode, signal handlers that
// restore it). Returns false when fd is not a terminal, TERM is dumb, or the
// terminal cannot take the needed modes: the caller then uses the plain-text
// transcript.
bool StartPresenting(int fd);
// Whether StartPresenting(fd) would succeed; changes nothing.
bool CanPresent(int fd);
bool Presenting();
// Sends what changed since the last frame. Unless `now` is set, at most one
// frame per refresh interval is sent; callers set `now` whenever the program
// waits, reads a key, sleeps or ends.
void Present(const Frame& frame, bool now);
// Restores the terminal: modes as they were, attributes reset, cursor visible
// and placed at the machine's cursor (below the screen's used part).
void StopPresenting();

// How graphics frames are drawn: sixel where the terminal offers it (asked
// with a primary device attributes request at the first graphics frame),
// else half blocks. VORNA_GRAPHICS=sixel or =blocks skips the question.
enum class GraphicsOutput { kAsk, kHalfBlocks, kSixel };

// The choice VORNA_GRAPHICS makes (null or any other value: kAsk).
GraphicsOutput GraphicsOutputFromEnv(const char* value);

// A primary device attributes reply (ESC [ ? class ; attr ; ... c) found in
// terminal input: bytes [begin, end) are the reply; sixel when one of the
// attributes after the class is 4.
struct DeviceAttributes {
  bool found = false;
  bool sixel = false;
  std::size_t begin = 0;
  std::size_t end = 0;
};
DeviceAttributes FindDeviceAttributes(const std::uint8_t* bytes, std::size_t n);

// Bytes the user typed while the presenter waited for the terminal's reply:
// moves up to `max` of them to `out` and returns their count. The key reader
// takes these before reading the terminal again.
std::size_t ReadPending(std::uint8_t* out, std::size_t max);

// Standard error on the terminal that out_fd presents on is held (fd 2
// points at a memory file) so frames do not paint over messages. While
// nothing is presented, ShowHeldMessages copies new messages out; messages
// a frame cleared away, and those written while presenting, come out below
// the final frame (StopPresenting, ReleaseMessages, or a fatal signal).
void HoldMessages(int out_fd);
void ShowHeldMessages();
void ReleaseMessages();  // puts the real standard error back as fd 2
// The terminal's standard error while messages are held (else 2), for a
// child that is handed the terminal.
int RealStderr();

// Raw keyboard mode on a terminal fd (for key reading without presenting).
bool EnterRawMode(int fd);
void LeaveRawMode();
// The controlling terminal (/dev/tty), opened once for the process; -1
// when there is none. For a program whose output is a pipe while the person
// types at the terminal.
int ControllingTerminal();
// Writes all of `bytes` to fd (a terminal).
void WriteTerminal(int fd, std::string_view bytes);

// Ctrl-Z read in raw mode: stops the process group as the terminal would.
// The SIGTSTP handler puts the terminal back first; SIGCONT (fg) takes the
// modes back and asks the presenter for a full repaint.
void Suspend();

}  // namespace vorna::host
