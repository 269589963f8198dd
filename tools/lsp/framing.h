// The byte stream of the language server: messages framed by a
// Content-Length header. The reader holds at most one header block and one
// body at a time, so what a client sends cannot make it grow without bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorna::lsp {

// Bodies above this are skipped unread (a 10 MB statement list escaped into
// JSON fits with room to spare).
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;
// A header block longer than this is taken as garbage.
inline constexpr std::size_t kMaxHeaderBytes = 8192;

struct FrameReader {
  std::string buffer;          // bytes received; those before `start` are taken
  std::size_t start = 0;       // where the next message begins in `buffer`
  std::size_t skip_bytes = 0;  // body bytes of an oversized message still to drop
};

enum class FrameStatus {
  kMessage,    // *body holds one message
  kNeedMore,   // a partial message: feed more bytes
  kTooLarge,   // a message over kMaxBodyBytes: it is being dropped
  kBadHeader,  // a header block without a usable Content-Length: dropped
};

// Adds bytes as read from the stream.
void FeedBytes(FrameReader& reader, std::string_view bytes);

// Takes the next complete message from what was fed. After kTooLarge and
// kBadHeader the reader has already moved past the broken part; call again.
FrameStatus NextFrame(FrameReader& reader, std::string* body);

// One message with its header, ready to write.
std::string Frame(std::string_view body);

}  // namespace vorna::lsp
