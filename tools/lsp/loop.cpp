// The server's loop: read what the client sent, hand each framed message to
// the state, write the outbox, and publish diagnostics when their debounce
// time is up. One thread; poll's timeout is the next diagnostics time.
#include "tools/lsp/loop.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/lsp/framing.h"
#include "tools/lsp/server.h"

namespace vorna::lsp {
namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Flush(ServerState& s, int out_fd) {
  bool ok = true;
  for (const std::string& message : s.outbox) {
    if (ok) ok = WriteAll(out_fd, Frame(message));
  }
  s.outbox.clear();
  return ok;
}

constexpr const char* kUsage =
    "usage: vorna lsp [--stdio]\n"
    "A language server for statement lists (Language Server Protocol 3.17) on\n"
    "standard input and output, for editors: diagnostics from vorna check as you\n"
    "type, hover help on keywords, predefined names and variables, completion, go\n"
    "to definition, references and document symbols. It is started by the editor;\n"
    "see docs/editors.md (installed under share/doc/vorna) for the set-up.\n"
    "Exit status: 0 after the editor's shutdown and exit, 1 otherwise, 2 usage error.\n";

}  // namespace

int RunServer(int in_fd, int out_fd) {
  ServerState s;
  FrameReader reader;
  std::string body;
  char chunk[65536];
  while (!s.exit_requested) {
    int timeout_ms = -1;
    if (const auto due = NextDue(s)) {
      const long long wait = *due - NowMs();
      timeout_ms = wait <= 0 ? 0 : static_cast<int>(std::min<long long>(wait, 60000));
    }
    pollfd p{in_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0 && errno != EINTR) return 1;
    if (ready > 0) {
      const ssize_t n = ::read(in_fd, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return 1;  // the client went away without exit
      FeedBytes(reader, std::string_view(chunk, static_cast<std::size_t>(n)));
      for (;;) {
        const FrameStatus status = NextFrame(reader, &body);
        if (status == FrameStatus::kNeedMore) break;
        if (status == FrameStatus::kMessage) {
          HandleMessage(s, body, NowMs());
        } else {
          HandleUnframed(s, status == FrameStatus::kTooLarge);
        }
        if (s.exit_requested) break;
      }
    }
    if (!s.exit_requested) PublishDue(s, NowMs());
    if (!Flush(s, out_fd)) return 1;
  }
  return s.exit_status;
}

int VornaLsp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Editors' clients often pass --stdio; it is the only transport.
    if (std::strcmp(argv[i], "--stdio") != 0) {
      std::fprintf(stderr, "vorna lsp: unknown option '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  // A client that closes the pipe ends the server through a failed write,
  // not through a signal.
  ::signal(SIGPIPE, SIG_IGN);
  return RunServer(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace vorna::lsp
