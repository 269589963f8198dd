// The server driven message by message in the process: the error replies of
// JSON-RPC and the lifecycle, then each advertised request on small lists
// whose answers are known (positions in UTF-16, as editors count them).
#include "tools/lsp/server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/lsp/diagnostics.h"
#include "tools/lsp/features.h"

namespace vorna::lsp {
namespace {

using nlohmann::json;

const char* const kUri = "file:///work/a.bas";

struct Session {
  ServerState state;
  long long now_ms = 1000;

  // Sends one body; returns what the server sent back, parsed.
  std::vector<json> Raw(const std::string& body) {
    HandleMessage(state, body, now_ms);
    return Take();
  }
  std::vector<json> Send(const json& message) { return Raw(message.dump()); }
  std::vector<json> Take() {
    std::vector<json> out;
    for (const std::string& m : state.outbox) out.push_back(json::parse(m));
    state.outbox.clear();
    return out;
  }
  json Request(const std::string& method, const json& params) {
    const std::vector<json> replies =
        Send({{"jsonrpc", "2.0"}, {"id", ++next_id}, {"method", method}, {"params", params}});
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? json() : replies[0];
  }
  void Notify(const std::string& method, const json& params) {
    EXPECT_TRUE(Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}).empty());
  }
  void Start() {
    Request("initialize", {{"capabilities", json::object()}});
    Notify("initialized", json::object());
  }
  void Open(const std::string& text) {
    Notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", kUri}, {"languageId", "bas"}, {"version", 1}, {"text", text}}}});
  }
  // The diagnostics published now (after the debounce).
  json Diagnostics() {
    now_ms += kDebounceMs;
    PublishDue(state, now_ms);
    const std::vector<json> out = Take();
    EXPECT_EQ(out.size(), 1u);
    if (out.empty()) return json();
    EXPECT_EQ(out[0]["method"], "textDocument/publishDiagnostics");
    return out[0]["params"]["diagnostics"];
  }
  json At(const std::string& method, int line, int character) {
    return Request(method, {{"textDocument", {{"uri", kUri}}},
                            {"position", {{"line", line}, {"character", character}}}})["result"];
  }
  int next_id = 0;
};

json Range(int line, int from, int to) {
  return {{"start", {{"line", line}, {"character", from}}},
          {"end", {{"line", line}, {"character", to}}}};
}

TEST(LspProtocol, ErrorReplies) {
  struct Case {
    const char* name;
    std::string body;
    int code;
    json id;
  };
  const Case cases[] = {
      {"not JSON", "{\"jsonrpc\": \"2.0\", ", -32700, nullptr},
      {"bytes that are no UTF-8", "{\"a\":\"\xff\xfe\"}", -32700, nullptr},
      {"a batch", "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"shutdown\"}]", -32600, nullptr},
      {"a number", "42", -32600, nullptr},
      {"no jsonrpc", R"({"id":3,"method":"textDocument/hover"})", -32600, 3},
      {"jsonrpc 1.0", R"({"jsonrpc":"1.0","id":"x","method":"shutdown"})", -32600, "x"},
      {"method no string", R"({"jsonrpc":"2.0","id":4,"method":7})", -32600, 4},
      {"id an object", R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})", -32600, nullptr},
      {"no method", R"({"jsonrpc":"2.0","id":5})", -32600, 5},
      {"unknown method", R"({"jsonrpc":"2.0","id":6,"method":"textDocument/rename"})", -32601, 6},
      {"hover without position",
       R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"u"}}})",
       -32602, 7},
      {"negative line",
       R"({"jsonrpc":"2.0","id":8,"method":"textDocument/definition","params":{"textDocument":{"uri":"u"},"position":{"line":-1,"character":0}}})",
       -32602, 8},
      {"params a string", R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":"x"})",
       -32602, 9},
      {"initialize again", R"({"jsonrpc":"2.0","id":10,"method":"initialize","params":{}})", -32600,
       10},
      {"nested too deeply", "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}",
       -32600, nullptr},
  };
  Session s;
  s.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<json> replies = s.Raw(c.body);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["error"]["code"], c.code);
    EXPECT_EQ(replies[0]["id"], c.id);
    EXPECT_FALSE(s.state.exit_requested);
  }
  // Still serving.
  EXPECT_TRUE(s.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}})
                  .contains("result"));
}

TEST(LspProtocol, NotificationsAndRepliesNeedNoAnswer) {
  Session s;
  s.Start();
  const char* const silent[] = {
      R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})",
      R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":"nonsense"})",
      R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{}})",
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":7}})",
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{}})",
      R"({"jsonrpc":"2.0","id":99,"result":null})",
  };
  for (const char* body : silent) {
    SCOPED_TRACE(body);
    EXPECT_TRUE(s.Raw(body).empty());
  }
}

TEST(LspProtocol, Lifecycle) {
  Session s;
  // Before initialize: requests are refused, notifications dropped.
  EXPECT_EQ(s.Request("textDocument/hover", json::object())["error"]["code"], -32002);
  const json init = s.Request("initialize", {{"capabilities", json::object()}});
  const json& caps = init["result"]["capabilities"];
  EXPECT_EQ(caps["textDocumentSync"]["change"], 1);  // full text
  for (const char* provider : {"hoverProvider", "completionProvider", "definitionProvider",
                               "referencesProvider", "documentSymbolProvider"})
    EXPECT_TRUE(caps.contains(provider)) << provider;
  EXPECT_FALSE(caps.contains("documentFormattingProvider"));  // not implemented
  EXPECT_TRUE(s.Request("shutdown", nullptr)["result"].is_null());
  EXPECT_EQ(s.Request("textDocument/hover", json::object())["error"]["code"], -32600);
  s.Notify("exit", nullptr);
  EXPECT_TRUE(s.state.exit_requested);
  EXPECT_EQ(s.state.exit_status, 0);

  Session early;  // exit without shutdown
  early.Start();
  early.Notify("exit", nullptr);
  EXPECT_TRUE(early.state.exit_requested);
  EXPECT_EQ(early.state.exit_status, 1);
}

TEST(LspDiagnostics, RangesSeveritiesAndCodes) {
  Session s;
  s.Start();
  // U+1F600 takes two UTF-16 units and has no code page 437 form; é has one.
  const std::string long_line = "PRINT \"" + std::string(260, 'x') + "\"";
  s.Open("LET N = 1\nPRNT N\nINK \"\xC3\xA9\xF0\x9F\x98\x80\" PRNT\r\n" + long_line + "\n");
  const json d = s.Diagnostics();
  ASSERT_EQ(d.size(), 4u) << d.dump(1);
  EXPECT_EQ(d[0]["range"], Range(1, 0, 4));
  EXPECT_EQ(d[0]["severity"], 1);
  EXPECT_EQ(d[0]["source"], "vorna");
  EXPECT_EQ(d[0]["code"], "unknown-statement");
  EXPECT_NE(d[0]["message"].get<std::string>().find("PRINT?"), std::string::npos);
  // Line 3: INK "é😀" PRNT, where é takes one unit and U+1F600 two.
  std::vector<json> line3;
  for (const json& x : d)
    if (x["range"]["start"]["line"] == 2) line3.push_back(x);
  ASSERT_EQ(line3.size(), 2u) << d.dump(1);
  bool saw_no_form = false;
  bool saw_typo = false;
  for (const json& x : line3) {
    if (x["code"] == "no-code-page-form") {
      saw_no_form = true;
      EXPECT_EQ(x["range"], Range(2, 6, 8));
      EXPECT_EQ(x["severity"], 1);
      EXPECT_NE(x["message"].get<std::string>().find("U+1F600"), std::string::npos);
    } else if (x["message"].get<std::string>().find("PRNT") != std::string::npos) {
      saw_typo = true;
      EXPECT_EQ(x["range"], Range(2, 10, 14));
    }
  }
  EXPECT_TRUE(saw_no_form);
  EXPECT_TRUE(saw_typo);
  const json& last = d[3];
  EXPECT_EQ(last["range"], Range(3, 255, static_cast<int>(long_line.size())));
  EXPECT_EQ(last["severity"], 1);
}

TEST(LspDiagnostics, DebouncedAfterChangesAndClearedOnClose) {
  Session s;
  s.Start();
  s.Open("PRNT 1\n");
  EXPECT_EQ(s.Diagnostics().size(), 1u);
  auto change = [&](const std::string& text, int version) {
    s.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", version}}},
                                        {"contentChanges", {{{"text", text}}}}});
  };
  change("PRINT 1\n", 2);
  s.now_ms += kDebounceMs / 2;
  change("PRINT 1\nPRNT 2\nPRNT 3\n", 3);  // typed on: the wait starts again
  s.now_ms += kDebounceMs - 1;
  PublishDue(s.state, s.now_ms);
  EXPECT_TRUE(s.Take().empty());
  const json d = s.Diagnostics();  // one publish for both changes, of the last text
  EXPECT_EQ(d.size(), 2u);
  // Closing clears what the editor shows at once; nothing is due after.
  const std::vector<json> closed = s.Send({{"jsonrpc", "2.0"},
                                           {"method", "textDocument/didClose"},
                                           {"params", {{"textDocument", {{"uri", kUri}}}}}});
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_TRUE(closed[0]["params"]["diagnostics"].empty());
  s.now_ms += kDebounceMs;
  PublishDue(s.state, s.now_ms);
  EXPECT_TRUE(s.Take().empty());
  EXPECT_EQ(s.state.store.total_bytes, 0u);
}

TEST(LspDiagnostics, ManyFindingsAreCapped) {
  Session s;
  s.Start();
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "PRNT 1\n";
  s.Open(text);
  const json d = s.Diagnostics();
  ASSERT_EQ(d.size(), 1001u);
  EXPECT_EQ(d[1000]["code"], "too-many-findings");
  EXPECT_NE(d[1000]["message"].get<std::string>().find("2000 more"), std::string::npos);
}

TEST(LspDiagnostics, LargeListsAreLeftToVornaCheck) {
  DocumentStore store;
  Document doc;
  SetText(store, doc, "PRNT 1\nLET A = \"\xE2\x82\xAC\"\n");
  const json d = Diagnostics(doc, kMaxDiagnostics, /*max_checked_bytes=*/8);
  ASSERT_EQ(d.size(), 1u) << d.dump(1);
  EXPECT_EQ(d[0]["code"], "not-checked-live");
  EXPECT_EQ(d[0]["severity"], 3);
  EXPECT_EQ(Diagnostics(doc).size(), 2u);  // under the bound: PRNT and the euro sign
}

// A 10 MB list and a line of 100,000 characters are served: every request
// answers, within the bounds on diagnostics and references.
TEST(LspLimits, LargeListsAndLongLinesAreServed) {
  std::string large;
  while (large.size() < (10u << 20)) large += "LET A = A + 1 : PRINT A ; \"\xC3\xA9\"\n";
  const std::string long_line = "LET A = 1\nPRINT " + std::string(100000, 'A') + " ; A\n";
  for (const std::string* text : {static_cast<const std::string*>(&large), &long_line}) {
    Session s;
    s.Start();
    s.Open(*text);
    const json d = s.Diagnostics();
    EXPECT_LE(d.size(), kMaxDiagnostics + 1);
    EXPECT_FALSE(s.At("textDocument/hover", 1, 4).is_null());
    EXPECT_FALSE(s.At("textDocument/completion", 1, 0)["items"].empty());
    const json refs = s.Request("textDocument/references",
                                {{"textDocument", {{"uri", kUri}}},
                                 {"position", {{"line", 0}, {"character", 4}}},
                                 {"context", {{"includeDeclaration", true}}}})["result"];
    EXPECT_GE(refs.size(), 2u);
    EXPECT_LE(refs.size(), kMaxReferences);
    EXPECT_EQ(
        s.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}})["result"]
            .size(),
        1u);
  }
}

const char* const kProgram =
    "DIM SCORE[3]\n"                              // 0
    "LET N = 5 : PRINT \"N is\" ; N\n"            // 1
    "INPUT \"Name\" , WHO$\n"                     // 2
    "IF N > 2 THEN LET BIG = N\n"                 // 3
    "LET SCORE[1] = BIG + N\n"                    // 4
    "PRINT \"\xE2\x82\xAC\" ; WHO$ ; SQRT(N)\n";  // 5: a euro sign (no code page 437 form)

TEST(LspFeatures, HoverOnVariablesKeywordsAndNames) {
  Session s;
  s.Start();
  s.Open(kProgram);
  const json on_n = s.At("textDocument/hover", 4, 21);  // the N of "BIG + N"
  const std::string text = on_n["contents"]["value"];
  EXPECT_NE(text.find("first stored on line 2"), std::string::npos) << text;
  EXPECT_NE(text.find("LET N = 5 : PRINT"), std::string::npos) << text;
  EXPECT_EQ(on_n["range"], Range(4, 21, 22));
  // After the euro sign: UTF-16 columns count it once.
  const json who = s.At("textDocument/hover", 5, 13);
  EXPECT_NE(who["contents"]["value"].get<std::string>().find("line 3"), std::string::npos);
  EXPECT_EQ(who["range"], Range(5, 12, 16));
  const std::string print = s.At("textDocument/hover", 1, 13)["contents"]["value"];
  EXPECT_NE(print.find("**PRINT** (statement)"), std::string::npos) << print;
  EXPECT_NE(print.find("five items"), std::string::npos) << print;
  const std::string sqrt = s.At("textDocument/hover", 5, 20)["contents"]["value"];
  EXPECT_NE(sqrt.find("(function)"), std::string::npos) << sqrt;
  EXPECT_TRUE(s.At("textDocument/hover", 1, 20).is_null());  // inside "N is"
  EXPECT_TRUE(s.At("textDocument/hover", 40, 0).is_null());  // past the end
  const json elsewhere =
      s.Request("textDocument/hover", {{"textDocument", {{"uri", "file:///other.bas"}}},
                                       {"position", {{"line", 0}, {"character", 0}}}});
  EXPECT_TRUE(elsewhere["result"].is_null());
}

TEST(LspFeatures, CompletionOffersVariablesStoredEarlier) {
  Session s;
  s.Start();
  s.Open(kProgram);
  auto labels = [&](int line) {
    std::vector<std::string> out;
    const json result = s.At("textDocument/completion", line, 0);
    for (const json& item : result["items"]) out.push_back(item["label"]);
    return out;
  };
  const std::vector<std::string> at3 = labels(3);
  auto has = [](const std::vector<std::string>& v, const char* x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  };
  for (const char* expected : {"PRINT", "LET", "RECTANGLE", "VGAHI", "LEFT$", "SCORE", "N", "WHO$"})
    EXPECT_TRUE(has(at3, expected)) << expected;
  EXPECT_FALSE(has(at3, "BIG"));  // stored on line 3 itself
  EXPECT_FALSE(has(at3, ":"));
  EXPECT_TRUE(has(labels(4), "BIG"));
}

TEST(LspFeatures, DefinitionReferencesAndSymbols) {
  Session s;
  s.Start();
  s.Open(kProgram);
  const json big = s.At("textDocument/definition", 4, 17);  // BIG of "BIG + N"
  EXPECT_EQ(big["range"], Range(3, 18, 21));
  const json def_n = s.At("textDocument/definition", 4, 21);
  EXPECT_EQ(def_n["uri"], kUri);
  EXPECT_EQ(def_n["range"], Range(1, 4, 5));
  EXPECT_TRUE(s.At("textDocument/definition", 1, 2).is_null());  // LET

  auto references = [&](bool declaration) {
    return s.Request("textDocument/references",
                     {{"textDocument", {{"uri", kUri}}},
                      {"position", {{"line", 3}, {"character", 3}}},
                      {"context", {{"includeDeclaration", declaration}}}})["result"];
  };
  const json all = references(true);
  std::vector<json> ranges;
  for (const json& r : all) ranges.push_back(r["range"]);
  // N in lines 2, 4 (twice), 5 (twice), 6; never the N inside "N is".
  EXPECT_EQ(ranges, (std::vector<json>{Range(1, 4, 5), Range(1, 27, 28), Range(3, 3, 4),
                                       Range(3, 24, 25), Range(4, 21, 22), Range(5, 24, 25)}));
  EXPECT_EQ(references(false).size(), 5u);

  const json symbols =
      s.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}})["result"];
  std::vector<std::pair<std::string, int>> names;
  for (const json& x : symbols) names.emplace_back(x["name"], x["kind"]);
  EXPECT_EQ(names, (std::vector<std::pair<std::string, int>>{
                       {"SCORE", 18}, {"N", 13}, {"WHO$", 13}, {"BIG", 13}}));
  EXPECT_EQ(symbols[0]["selectionRange"], Range(0, 4, 9));
}

}  // namespace
}  // namespace vorna::lsp
