// The speaker: tones are played by a small helper program, vorna-speaker,
// which loads the sound library. The suite's programs are linked statically
// so that they start fast, and a statically linked program cannot load a
// shared library safely; the helper is started at the first audible tone and
// told each change of frequency over a socket. Without the helper, or
// without a sound device, tones are silent and cost almost nothing, and a
// helper that stops reading never holds up the program.
#include "platform/host/speaker.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>

#ifndef VORNA_SPEAKER_INSTALLED
#define VORNA_SPEAKER_INSTALLED "/usr/local/lib/vorna/vorna-speaker"
#endif

namespace vorna::host {
namespace {

constexpr int kMinFrequencyHz = 19;

struct Speaker {
  std::mutex mutex;
  bool tried = false;      // the helper was started (or could not be)
  int socket = -1;         // to the helper; -1: tones are silent
  bool available = false;  // the helper reported a sound device
  std::string program;     // set by tests; empty: look beside this program
};

Speaker& Self() {
  static Speaker* speaker = new Speaker;  // never freed: tones may change during exit
  return *speaker;
}

// The helper sits beside the program in the build tree, in ../lib/vorna once
// installed, and at the installed place for a built program copied elsewhere.
std::string FindHelper() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    for (const std::string& candidate :
         {dir + "/vorna-speaker", dir + "/../lib/vorna/vorna-speaker"}) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return VORNA_SPEAKER_INSTALLED;
}

// Starts the helper with one end of a socket pair as its standard input, as
// a grandchild so that it never stays a zombie of this program; the helper
// ends when this program closes its end (at the latest when it ends).
int StartHelper(const std::string& program) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::fork() == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(ends[1], 0);
      ::dup2(ends[1], 1);
      if (null >= 0) ::dup2(null, 2);
      ::setsid();  // no terminal signals: the program's end closes the socket
      const char* argv[] = {program.c_str(), nullptr};
      ::execv(program.c_str(), const_cast<char* const*>(argv));
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  if (child < 0) {
    ::close(ends[0]);
    return -1;
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  return ends[0];
}

// Sends a frequency (0: silence). A full socket drops the change: the
// helper is behind or stuck, and the program must not wait for it.
void Send(Speaker& s, int frequency_hz) {
  if (s.socket < 0) return;
  const auto value = static_cast<std::int32_t>(frequency_hz);
  const ssize_t sent = ::send(s.socket, &value, sizeof value, MSG_NOSIGNAL);
  if (sent < 0 && errno != EAGAIN && errno != EINTR) {
    ::close(s.socket);  // the helper has ended: silence from now on
    s.socket = -1;
  }
}

// The helper writes one byte once it has tried the device: 'y' or 'n'.
void ReadStatus(Speaker& s) {
  if (s.socket < 0 || s.available) return;
  char status = 0;
  if (::recv(s.socket, &status, 1, MSG_DONTWAIT) == 1) s.available = status == 'y';
}

}  // namespace

void UseSpeakerProgram(const std::string& path) {
  Speaker& s = Self();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.socket >= 0) ::close(s.socket);
  s.socket = -1;
  s.tried = false;
  s.available = false;
  s.program = path;
}

void StartTone(int frequency_hz) {
  Speaker& s = Self();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.tried) {
    if (frequency_hz < kMinFrequencyHz) return;  // inaudible: no helper for it
    s.tried = true;
    s.socket = StartHelper(s.program.empty() ? FindHelper() : s.program);
  }
  Send(s, frequency_hz < kMinFrequencyHz ? 0 : frequency_hz);
}

void StopTone() {
  Speaker& s = Self();
  std::lock_guard<std::mutex> lock(s.mutex);
  Send(s, 0);
}

bool SpeakerAvailable() {
  Speaker& s = Self();
  std::lock_guard<std::mutex> lock(s.mutex);
  ReadStatus(s);
  return s.available;
}

}  // namespace vorna::host
