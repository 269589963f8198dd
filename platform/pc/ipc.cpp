// The socket transport of interrupts: a request delivered to a resident's
// Unix-domain socket and its answer read back within a deadline, the peer
// checked on both ends, and the resident's side (listening, serving one
// request).
#include "platform/pc/ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/pc/interrupts.h"

namespace vorna::pc {
namespace {

constexpr std::uint32_t kRequestMagic = 0x31515249;  // "IRQ1"
constexpr std::uint32_t kReplyMagic = 0x31504552;    // "REP1"
constexpr std::size_t kMaxOutputBytes = 4096;
// How long a missing socket is retried (a resident still starting makes it
// within this).
constexpr int kMissingSocketWaitMs = 60;

struct ReplyHeader {
  std::uint32_t magic = 0;
  std::uint8_t passed = 0;
  std::uint8_t reserved = 0;
  std::uint16_t output_bytes = 0;
};

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Sends or receives exactly n bytes before the deadline.
bool SendAll(int fd, const void* data, std::size_t n, Clock::time_point deadline) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    pollfd pfd{fd, POLLOUT, 0};
    if (poll(&pfd, 1, RemainingMs(deadline)) <= 0) return false;
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool ReceiveAll(int fd, void* data, std::size_t n, Clock::time_point deadline) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (n > 0) {
    pollfd pfd{fd, POLLIN, 0};
    const int r = poll(&pfd, 1, RemainingMs(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t got = recv(fd, p, n, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

// The process at the other end of a connected Unix-domain socket.
bool PeerOf(int fd, ucred* peer) {
  socklen_t size = sizeof *peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, peer, &size) == 0 && size == sizeof *peer;
}

}  // namespace

namespace ipc {

// Delivers one request to a resident and waits for its answer. A socket not
// yet there (the resident is still starting) is retried while the process
// lives.
Delivered Deliver(const ResidentEntry& entry, const InterruptRequest& request, bool* passed,
                  std::string* output, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  sockaddr_un addr{};
  const std::string path(entry.socket_path, strnlen(entry.socket_path, sizeof entry.socket_path));
  if (!FillAddress(path, &addr)) return Delivered::kUnreachable;
  // A stopped resident cannot answer, and a socket that stays missing is
  // gone: neither is waited for longer than about one tick.
  if (ProcessStopped(entry.pid)) return Delivered::kUnreachable;
  const auto connect_deadline =
      std::min(deadline, Clock::now() + std::chrono::milliseconds(kMissingSocketWaitMs));
  int fd = -1;
  for (;;) {
    if (!ResidentAlive(entry)) return Delivered::kDead;
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Delivered::kUnreachable;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      // Keys and commands go only to the resident itself: the socket must
      // be held by the recorded process of this user.
      ucred peer{};
      if (PeerOf(fd, &peer) && PeerTrusted(peer, geteuid(), entry.pid)) break;
      close(fd);
      return Delivered::kImpostor;
    }
    const int e = errno;
    close(fd);
    fd = -1;
    if ((e != ENOENT && e != ECONNREFUSED && e != EAGAIN && e != EINTR) ||
        RemainingMs(connect_deadline) == 0) {
      return ResidentAlive(entry) ? Delivered::kUnreachable : Delivered::kDead;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  InterruptRequest sent = request;
  sent.magic = kRequestMagic;
  ReplyHeader header;
  bool ok = SendAll(fd, &sent, sizeof sent, deadline) &&
            ReceiveAll(fd, &header, sizeof header, deadline) && header.magic == kReplyMagic &&
            header.output_bytes <= kMaxOutputBytes;
  if (ok && header.output_bytes > 0) {
    char text[kMaxOutputBytes];
    ok = ReceiveAll(fd, text, header.output_bytes, deadline);
    if (ok && output != nullptr) output->append(text, header.output_bytes);
  }
  close(fd);
  if (!ok) return ResidentAlive(entry) ? Delivered::kUnreachable : Delivered::kDead;
  *passed = header.passed != 0;
  return Delivered::kServed;
}

}  // namespace ipc

bool PeerTrusted(const ucred& peer, uid_t uid, pid_t expected_pid) {
  return peer.uid == uid && (expected_pid == 0 || peer.pid == expected_pid);
}

int ListenForInterrupts(const std::string& path, std::string* error) {
  sockaddr_un addr{};
  if (!FillAddress(path, &addr)) {
    *error = "socket path too long: " + path;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
    *error = "cannot listen on " + path + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool ServeOneInterrupt(int listen_fd, InterruptService service, int wait_ms) {
  pollfd pfd{listen_fd, POLLIN, 0};
  if (poll(&pfd, 1, wait_ms) <= 0) return false;
  const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  ucred peer{};
  if (!PeerOf(fd, &peer) || !PeerTrusted(peer, geteuid(), 0)) {
    close(fd);  // another user's process: served nothing
    return true;
  }
  // A caller that stalls must not wedge the resident.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kKeyDeliveryTimeoutMs);
  InterruptRequest request;
  if (ReceiveAll(fd, &request, sizeof request, deadline) && request.magic == kRequestMagic) {
    std::string output;
    const bool passed = service(request, &output);
    if (output.size() > kMaxOutputBytes) output.resize(kMaxOutputBytes);
    ReplyHeader header;
    header.magic = kReplyMagic;
    header.passed = passed ? 1 : 0;
    header.output_bytes = static_cast<std::uint16_t>(output.size());
    const auto reply_deadline = Clock::now() + std::chrono::milliseconds(kKeyDeliveryTimeoutMs);
    if (SendAll(fd, &header, sizeof header, reply_deadline)) {
      SendAll(fd, output.data(), output.size(), reply_deadline);
    }
  }
  close(fd);
  return true;
}

}  // namespace vorna::pc
