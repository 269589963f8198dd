// The language server's state and its handling of one message at a time.
// Pure of input and output: replies and notifications are collected in the
// outbox, and time comes in as a number, so tests drive it directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lsp/documents.h"

namespace vorna::lsp {

// JSON-RPC and LSP error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kServerNotInitialized = -32002;

// Diagnostics wait this long after the last change of a text.
inline constexpr long long kDebounceMs = 150;
// The open texts together may not take more than this.
inline constexpr std::size_t kMaxOpenBytes = 256u << 20;

enum class Phase { kStarting, kRunning, kShutDown };

struct ServerState {
  Phase phase = Phase::kStarting;
  bool exit_requested = false;
  int exit_status = 1;  // 0 only for an exit after shutdown
  DocumentStore store;
  std::vector<std::string> outbox;  // JSON texts to send, in order
};

// Handles one message body at time `now_ms` (a monotonic clock).
void HandleMessage(ServerState& s, std::string_view body, long long now_ms);

// A message that could not be framed (too large, broken header): the
// protocol's error reply with a null id.
void HandleUnframed(ServerState& s, bool too_large);

// Publishes the diagnostics whose time has come.
void PublishDue(ServerState& s, long long now_ms);

// When PublishDue next has work, if ever.
std::optional<long long> NextDue(const ServerState& s);

}  // namespace vorna::lsp
