// The server's loop over real pipes: framing, a broken header in the
// stream, diagnostics published after the debounce without further input,
// and the exit statuses.
#include "tools/lsp/loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/lsp/framing.h"

namespace vorna::lsp {
namespace {

using nlohmann::json;

struct Pipes {
  int to_server[2] = {-1, -1};
  int from_server[2] = {-1, -1};
  std::future<int> status;
  FrameReader reader;

  Pipes() {
    EXPECT_EQ(::pipe(to_server), 0);
    EXPECT_EQ(::pipe(from_server), 0);
    status = std::async(std::launch::async, [this] {
      const int s = RunServer(to_server[0], from_server[1]);
      ::close(from_server[1]);
      return s;
    });
  }
  ~Pipes() {
    if (to_server[1] >= 0) ::close(to_server[1]);
    if (status.valid()) status.wait();
    ::close(to_server[0]);
    ::close(from_server[0]);
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(::write(to_server[1], bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void Send(const json& message) { Write(Frame(message.dump())); }
  void CloseInput() {
    ::close(to_server[1]);
    to_server[1] = -1;
  }
  // The next message from the server; null at the end of its output.
  json Next() {
    std::string body;
    char chunk[4096];
    while (NextFrame(reader, &body) != FrameStatus::kMessage) {
      const ssize_t n = ::read(from_server[0], chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      FeedBytes(reader, std::string_view(chunk, static_cast<std::size_t>(n)));
    }
    return json::parse(body);
  }
};

TEST(LspLoop, ServesOverPipesAndExitsCleanly) {
  Pipes p;
  p.Send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}});
  EXPECT_EQ(p.Next()["id"], 1);
  p.Write("Content-Length: many\r\n\r\n");
  EXPECT_EQ(p.Next()["error"]["code"], -32600);
  p.Send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didOpen"},
          {"params",
           {{"textDocument",
             {{"uri", "file:///x.bas"},
              {"languageId", "bas"},
              {"version", 1},
              {"text", "PRNT 1\n"}}}}}});
  const json published = p.Next();  // comes without another message to wake the loop
  EXPECT_EQ(published["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(published["params"]["diagnostics"].size(), 1u);
  p.Send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
  EXPECT_EQ(p.Next()["id"], 2);
  p.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  EXPECT_TRUE(p.Next().is_null());
  EXPECT_EQ(p.status.get(), 0);
}

TEST(LspLoop, EndOfInputWithoutExitIsStatusOne) {
  Pipes p;
  p.Write("\x01\x02garbage \xff\r\n\r\n");
  p.CloseInput();
  EXPECT_EQ(p.Next()["error"]["code"], -32600);
  EXPECT_EQ(p.status.get(), 1);
}

}  // namespace
}  // namespace vorna::lsp
