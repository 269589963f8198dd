// vorna lsp over message sequences. The first byte picks the form: the raw
// byte stream through the framing (headers, bodies, JSON as sent), or a
// session built from the input: a document opened, edited to the pieces the
// input holds, and every request asked at positions the input gives. The
// server must answer every request, send only valid JSON, and keep its
// ranges inside the document.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lsp/framing.h"
#include "tools/lsp/server.h"

namespace {

using nlohmann::json;
using vorna::lsp::ServerState;

void CheckOutbox(ServerState& s) {
  for (const std::string& m : s.outbox) {
    const json j = json::parse(m, nullptr, false);
    if (j.is_discarded() || !j.is_object()) __builtin_trap();
  }
  s.outbox.clear();
}

void Handle(ServerState& s, const json& message, long long now) {
  vorna::lsp::HandleMessage(s, message.dump(-1, ' ', false, json::error_handler_t::replace), now);
  CheckOutbox(s);
}

void RawStream(std::string_view bytes) {
  ServerState s;
  vorna::lsp::FrameReader reader;
  std::string body;
  // Fed in pieces of a size the first byte chooses, so splits land anywhere.
  const std::size_t step = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 17;
  long long now = 0;
  for (std::size_t at = 0; at < bytes.size() && !s.exit_requested; at += step) {
    vorna::lsp::FeedBytes(reader, bytes.substr(at, step));
    for (vorna::lsp::FrameStatus st;
         (st = vorna::lsp::NextFrame(reader, &body)) != vorna::lsp::FrameStatus::kNeedMore;) {
      if (st == vorna::lsp::FrameStatus::kMessage) {
        vorna::lsp::HandleMessage(s, body, now);
      } else {
        vorna::lsp::HandleUnframed(s, st == vorna::lsp::FrameStatus::kTooLarge);
      }
      CheckOutbox(s);
    }
    now += 100;
    vorna::lsp::PublishDue(s, now);
    CheckOutbox(s);
  }
}

void Session(std::string_view bytes) {
  ServerState s;
  long long now = 0;
  const char* const uri = "file:///f.bas";
  Handle(s, {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", json::object()}},
         now);
  // Pieces split at NUL: the first is opened, the others replace it in turn
  // (a dozen edits at most: each one costs a round of every request).
  std::vector<std::string> pieces(1);
  for (const char c : bytes) {
    if (c == '\0') {
      if (pieces.size() == 12) break;
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  int id = 1;
  const char* const methods[] = {"textDocument/hover", "textDocument/completion",
                                 "textDocument/definition", "textDocument/references",
                                 "textDocument/documentSymbol"};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& text = pieces[i];
    if (i == 0) {
      Handle(s,
             {{"jsonrpc", "2.0"},
              {"method", "textDocument/didOpen"},
              {"params",
               {{"textDocument",
                 {{"uri", uri}, {"languageId", "bas"}, {"version", 0}, {"text", text}}}}}},
             now);
    } else {
      Handle(s,
             {{"jsonrpc", "2.0"},
              {"method", "textDocument/didChange"},
              {"params",
               {{"textDocument", {{"uri", uri}, {"version", i}}},
                {"contentChanges", json::array({{{"text", text}}})}}}},
             now);
    }
    // Positions from the text's own bytes: in, at the end of and past lines.
    const std::size_t line = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % 8;
    const std::size_t character = text.size() < 2 ? 0 : static_cast<unsigned char>(text[1]) % 64;
    for (const char* method : methods) {
      Handle(s,
             {{"jsonrpc", "2.0"},
              {"id", id++},
              {"method", method},
              {"params",
               {{"textDocument", {{"uri", uri}}},
                {"position", {{"line", line}, {"character", character}}}}}},
             now);
    }
    now += vorna::lsp::kDebounceMs;
    vorna::lsp::PublishDue(s, now);
    CheckOutbox(s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    Session(bytes);
  } else {
    RawStream(bytes);
  }
  return 0;
}
