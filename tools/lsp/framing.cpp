// Content-Length framing: headers are "Name: value" lines ended by CR LF and
// an empty line; only Content-Length matters, Content-Type is accepted and
// ignored. A broken header block is dropped up to its blank line, so one bad
// message does not lose the ones behind it.
#include "tools/lsp/framing.h"

#include <algorithm>
#include <cctype>

namespace vorna::lsp {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The Content-Length of a header block; -1 when missing, repeated with
// another value, or not a plain decimal number. Values above the limit come
// back as kMaxBodyBytes + 1.
long long ContentLength(std::string_view headers) {
  long long length = -1;
  while (!headers.empty()) {
    const std::size_t end = headers.find("\r\n");
    const std::string_view line = headers.substr(0, end);
    headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return -1;
    if (!EqualsIgnoringCase(Trim(line.substr(0, colon)), "Content-Length")) continue;
    const std::string_view value = Trim(line.substr(colon + 1));
    if (value.empty() || value.size() > 12) {
      if (value.size() > 12 && std::all_of(value.begin(), value.end(), ::isdigit))
        return static_cast<long long>(kMaxBodyBytes) + 1;
      return -1;
    }
    long long n = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    if (length >= 0 && length != n) return -1;
    length = n;
  }
  return length;
}

}  // namespace

void FeedBytes(FrameReader& reader, std::string_view bytes) {
  if (reader.skip_bytes > 0) {
    const std::size_t dropped = std::min(reader.skip_bytes, bytes.size());
    reader.skip_bytes -= dropped;
    bytes.remove_prefix(dropped);
  }
  // Taken messages are cut off in one go, not one by one: a burst of small
  // messages costs no more than its length.
  if (reader.start > 0 && reader.start * 2 >= reader.buffer.size()) {
    reader.buffer.erase(0, reader.start);
    reader.start = 0;
  }
  reader.buffer.append(bytes);
}

FrameStatus NextFrame(FrameReader& reader, std::string* body) {
  const std::string_view b = std::string_view(reader.buffer).substr(reader.start);
  auto take = [&reader](std::size_t n) {
    reader.start += n;
    if (reader.start == reader.buffer.size()) {
      reader.buffer.clear();
      reader.start = 0;
    }
  };
  const std::size_t end = b.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (b.size() <= kMaxHeaderBytes) return FrameStatus::kNeedMore;
    // No blank line in sight: drop all but a tail that may start a header.
    take(b.size() - 3);
    return FrameStatus::kBadHeader;
  }
  if (end > kMaxHeaderBytes) {
    take(end + 4);
    return FrameStatus::kBadHeader;
  }
  const long long length = ContentLength(b.substr(0, end));
  if (length < 0) {
    take(end + 4);
    return FrameStatus::kBadHeader;
  }
  const std::size_t begin = end + 4;
  const auto n = static_cast<std::size_t>(length);
  if (n > kMaxBodyBytes) {
    const std::size_t here = std::min(n, b.size() - begin);
    reader.skip_bytes = n - here;
    take(begin + here);
    return FrameStatus::kTooLarge;
  }
  if (b.size() - begin < n) return FrameStatus::kNeedMore;
  body->assign(b.substr(begin, n));
  take(begin + n);
  return FrameStatus::kMessage;
}

std::string Frame(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace vorna::lsp
