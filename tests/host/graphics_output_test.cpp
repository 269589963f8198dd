// How the presenter draws graphics frames: the device attributes reply that
// offers sixel, the VORNA_GRAPHICS override, and the bytes a presenting
// process sends on a pseudo-terminal whose other end plays the terminal
// (answering, or not, the attributes request, with keys typed around it);
// and the terminal's state replaced for a scope.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/host/terminal_state.h"

namespace vorna::host {
namespace {

DeviceAttributes Find(const std::string& s) {
  return FindDeviceAttributes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(DeviceAttributes, SixelIsAttributeFourAfterTheClass) {
  struct Case {
    const char* name;
    std::string input;
    bool found;
    bool sixel;
    std::string reply;  // the bytes taken as the reply
  };
  const Case cases[] = {
      {"xterm with sixel", "\x1b[?63;1;2;4;6;9;15;22c", true, true, "\x1b[?63;1;2;4;6;9;15;22c"},
      {"VT340", "\x1b[?62;4c", true, true, "\x1b[?62;4c"},
      {"VT100 with options", "\x1b[?1;2c", true, false, "\x1b[?1;2c"},
      {"4 only as a digit of 64", "\x1b[?64;1;2;6;14;22c", true, false, "\x1b[?64;1;2;6;14;22c"},
      {"VT132: 4 is the class", "\x1b[?4;6c", true, false, "\x1b[?4;6c"},
      {"no parameters", "\x1b[?c", true, false, "\x1b[?c"},
      {"keys around the reply", "ab\x1b[?62;4c\x1b[A", true, true, "\x1b[?62;4c"},
      {"a broken one, then a reply", "\x1b[?6x\x1b[?65;4c", true, true, "\x1b[?65;4c"},
      {"cut short", "\x1b[?62;4", false, false, ""},
      {"not a reply", "\x1b[62;4c", false, false, ""},
      {"nothing", "", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceAttributes r = Find(c.input);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.sixel, c.sixel);
    if (c.found) {
      ASSERT_LE(r.begin, r.end);
      ASSERT_LE(r.end, c.input.size());
      EXPECT_EQ(c.input.substr(r.begin, r.end - r.begin), c.reply);
    }
  }
}

TEST(DeviceAttributes, EnvironmentForcesTheChoice) {
  EXPECT_EQ(GraphicsOutputFromEnv(nullptr), GraphicsOutput::kAsk);
  EXPECT_EQ(GraphicsOutputFromEnv(""), GraphicsOutput::kAsk);
  EXPECT_EQ(GraphicsOutputFromEnv("sixel"), GraphicsOutput::kSixel);
  EXPECT_EQ(GraphicsOutputFromEnv("blocks"), GraphicsOutput::kHalfBlocks);
  EXPECT_EQ(GraphicsOutputFromEnv("SIXEL"), GraphicsOutput::kAsk);
}

// What the terminal end of the pty saw, and the typed bytes the presenting
// process got back from ReadPending.
struct Session {
  std::string sent;
  std::string pending;
  int status = -1;
};

// Runs a presenting child on a new pty (its stdin and stdout). When the
// child asks for device attributes the parent answers with `answer`, unless
// it is null (a terminal that stays silent).
Session PresentOnPty(const char* forced, const char* answer) {
  Session session;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return session;
  const std::string slave_name = ptsname(master);
  int result[2];
  if (pipe(result) != 0) return session;
  const pid_t pid = fork();
  if (pid == 0) {
    close(result[0]);
    const int slave = open(slave_name.c_str(), O_RDWR);
    dup2(slave, 0);
    dup2(slave, 1);
    setenv("TERM", "xterm", 1);
    if (forced != nullptr) {
      setenv("VORNA_GRAPHICS", forced, 1);
    } else {
      unsetenv("VORNA_GRAPHICS");
    }
    if (!StartPresenting(1)) _exit(2);
    static std::uint8_t pixels[640 * 480] = {};
    for (int x = 0; x < 640; ++x) pixels[240 * 640 + x] = 14;
    std::uint8_t palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = static_cast<std::uint8_t>(i);
    Frame frame;
    frame.graphics = true;
    frame.pixels = pixels;
    frame.palette = palette;
    Present(frame, true);
    std::uint8_t typed[64];
    const std::size_t n = ReadPending(typed, sizeof typed);
    if (write(result[1], typed, n) < 0) _exit(3);
    StopPresenting();
    _exit(0);
  }
  close(result[1]);
  bool answered = false;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[65536];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) session.sent.append(buf, static_cast<std::size_t>(n));
      if (n <= 0 && ended) break;
    } else if (ended) {
      break;
    }
    if (!answered && answer != nullptr && session.sent.find("\x1b[c") != std::string::npos) {
      if (write(master, answer, std::strlen(answer)) < 0) break;
      answered = true;
    }
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  char buf[256];
  ssize_t n = 0;
  while ((n = read(result[0], buf, sizeof buf)) > 0) {
    session.pending.append(buf, static_cast<std::size_t>(n));
  }
  close(result[0]);
  close(master);
  session.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return session;
}

TEST(GraphicsOutput, SixelWhenTheTerminalOffersItOrWhenForced) {
  struct Case {
    const char* name;
    const char* forced;
    const char* answer;  // null: the terminal does not answer
    bool asks;
    bool sixel;
    const char* pending;
  };
  const Case cases[] = {
      {"forced sixel", "sixel", nullptr, false, true, ""},
      {"forced blocks", "blocks", "\x1b[?62;4c", false, false, ""},
      {"offered", nullptr, "\x1b[?63;1;4;22c", true, true, ""},
      {"not offered", nullptr, "\x1b[?1;2c", true, false, ""},
      {"silent terminal", nullptr, nullptr, true, false, ""},
      {"keys typed around the reply", nullptr, "ab\x1b[?62;4cx", true, true, "abx"},
      {"keys typed, no reply", nullptr, "q", true, false, "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Session s = PresentOnPty(c.forced, c.answer);
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(s.sent.find("\x1b[c") != std::string::npos, c.asks);
    const std::size_t dcs = s.sent.find("\x1bPq");
    const bool half_blocks = s.sent.find("\xe2\x96\x80") != std::string::npos;
    if (c.sixel) {
      ASSERT_NE(dcs, std::string::npos);
      EXPECT_NE(s.sent.find("\x1b\\", dcs), std::string::npos);
      // Palette entry 14 (yellow) as a colour register, in percent.
      EXPECT_NE(s.sent.find("#14;2;100;100;33", dcs), std::string::npos);
      EXPECT_FALSE(half_blocks);
    } else {
      EXPECT_EQ(dcs, std::string::npos);
      EXPECT_TRUE(half_blocks);
    }
    EXPECT_EQ(s.pending, c.pending);
  }
}

TEST(HostTerminalState, AScopedStateStartsEmptyAndTheOuterOneComesBack) {
  internal::HostTerminal& outer = internal::Term();
  outer.pending.Push('k');
  std::uint8_t typed[8];
  {
    const internal::ScopedHostTerminal fresh;
    EXPECT_NE(&internal::Term(), &outer);
    EXPECT_EQ(ReadPending(typed, sizeof typed), 0U);
    EXPECT_FALSE(Presenting());
  }
  ASSERT_EQ(ReadPending(typed, sizeof typed), 1U);
  EXPECT_EQ(typed[0], 'k');
}

}  // namespace
}  // namespace vorna::host
