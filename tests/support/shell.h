// Test support for tests that drive programs through a shell or tmux: run a
// command and take its output, read a file whole, drive a private tmux server.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vorna::testing {

// Runs `command` with /bin/sh and returns what it wrote on standard output.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The whole content of a file (empty when it cannot be read).
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool HaveTmux() { return std::system("command -v tmux > /dev/null 2>&1") == 0; }

// Runs a tmux command on the private server at `socket` (never the user's
// own server, whatever $TMUX says); returns its output.
inline std::string Tmux(const std::string& socket, const std::string& args) {
  return Shell("env -u TMUX tmux -S '" + socket + "' " + args + " 2>/dev/null");
}

// Ends the private server at `socket` and waits until its process is gone.
// kill-server returns before the server has exited, and a new-session sent
// to the same socket in that moment reaches the dying server and fails
// ("server exited unexpectedly"), leaving the next test with no pane.
inline void StopTmux(const std::string& socket) {
  const std::string pid_text = Tmux(socket, "display -p '#{pid}'");
  Tmux(socket, "kill-server");
  const int pid = std::atoi(pid_text.c_str());
  if (pid <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace vorna::testing
