// vorna lsp response times: the diagnostics of a 10,000-line statement list
// after one edit (the whole text arrives, is indexed, checked and turned into
// diagnostics), median and 99th percentile. The baseline, timed in the same
// run on the same texts, is the checker alone: what is left is the server's
// own share. Also timed: opening a 10 MB list and a line of 100,000
// characters, and a hover and a completion on the large list.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/lsp/server.h"
#include "tools/vorna/check.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A list of `lines` statements of the usual kinds, a mistake every 50 lines.
std::string Program(int lines) {
  const char* const kinds[] = {
      "LET N{} = {} + 1",
      "PRINT \"Value\" ; N{}",
      "IF N{} > 3 THEN PRINT N{} ELSE LET X = 1",
      "INPUT \"Name\" , A{}$",
      "DIM T{}[3]",
      "LINE 0 , 0 , {} , 100",
      "PRNT N{}",
      "GOTOXY 1 , {}",
      "LET S{}$ = \"text {}\"",
  };
  std::string text;
  for (int i = 0; i < lines; ++i) {
    std::string line = kinds[i % 50 == 49 ? 6 : (i % 9 == 6 ? 0 : i % 9)];
    for (std::size_t at; (at = line.find("{}")) != std::string::npos;)
      line.replace(at, 2, std::to_string(i % 140));
    text += line + "\n";
  }
  return text;
}

struct Figures {
  double median_ms = 0;
  double p99_ms = 0;
};

Figures Time(int rounds, const std::function<void(int)>& run) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run(i);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return Figures{ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

void Report(const char* what, Figures f) {
  std::printf("%-52s median %8.2f ms   p99 %8.2f ms\n", what, f.median_ms, f.p99_ms);
}

json Message(const std::string& method, json params, int id = -1) {
  json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  if (id >= 0) m["id"] = id;
  return m;
}

const char* const kUri = "file:///bench.bas";

std::string OpenMessage(const std::string& text) {
  return Message("textDocument/didOpen",
                 {{"textDocument",
                   {{"uri", kUri}, {"languageId", "bas"}, {"version", 0}, {"text", text}}}})
      .dump();
}

// Opens a list from its didOpen message, as the editor sends it.
void Open(vorna::lsp::ServerState& s, const std::string& open_message, long long& now) {
  vorna::lsp::HandleMessage(s, Message("initialize", json::object(), 0).dump(), now);
  vorna::lsp::HandleMessage(s, open_message, now);
  now += vorna::lsp::kDebounceMs;
  vorna::lsp::PublishDue(s, now);
  s.outbox.clear();
}

// One edit of the list: the message as the editor sends it, handled, and
// the diagnostics published once the debounce is over (its wait left out).
void EditAndPublish(vorna::lsp::ServerState& s, const std::string& body, long long& now) {
  vorna::lsp::HandleMessage(s, body, now);
  now += vorna::lsp::kDebounceMs;
  vorna::lsp::PublishDue(s, now);
  if (s.outbox.size() != 1) std::abort();
  s.outbox.clear();
}

}  // namespace

int main() {
  const int rounds = 200;
  std::string text = Program(10000);
  // The edits: one line changed in turn (line 5000 gets another number).
  std::vector<std::string> texts;
  std::vector<std::string> bodies;
  for (int i = 0; i < rounds; ++i) {
    std::string edited = text;
    const std::size_t at = edited.find("LET N", edited.size() / 2);
    edited.insert(at + 4, std::to_string(i % 10));
    bodies.push_back(
        Message("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", i + 1}}},
                                           {"contentChanges", {{{"text", edited}}}}})
            .dump());
    texts.push_back(std::move(edited));
  }

  std::printf("10,000 lines (%zu bytes), %d edits\n", text.size(), rounds);
  Report("baseline: the checker alone on the edited text",
         Time(rounds, [&](int i) { (void)vorna::tools::CheckStatements(texts[i]); }));
  vorna::lsp::ServerState s;
  long long now = 0;
  Open(s, OpenMessage(text), now);
  Report("vorna lsp: didChange to publishDiagnostics",
         Time(rounds, [&](int i) { EditAndPublish(s, bodies[i], now); }));
  Report("vorna lsp: hover on a variable", Time(rounds, [&](int i) {
           vorna::lsp::HandleMessage(
               s,
               Message("textDocument/hover",
                       {{"textDocument", {{"uri", kUri}}},
                        {"position", {{"line", 9000 + i % 9}, {"character", 5}}}},
                       i + 1)
                   .dump(),
               now);
           s.outbox.clear();
         }));
  Report("vorna lsp: completion at line 9000", Time(rounds, [&](int i) {
           vorna::lsp::HandleMessage(s,
                                     Message("textDocument/completion",
                                             {{"textDocument", {{"uri", kUri}}},
                                              {"position", {{"line", 9000}, {"character", 0}}}},
                                             i + 1)
                                         .dump(),
                                     now);
           s.outbox.clear();
         }));

  // Robustness figures: times, not goals.
  const std::string large = Program(400000);  // about 10 MB
  const std::string large_open = OpenMessage(large);
  std::printf("\n%zu bytes (%d lines)\n", large.size(), 400000);
  Report("baseline: the checker alone",
         Time(3, [&](int) { (void)vorna::tools::CheckStatements(large); }));
  Report("vorna lsp: didOpen to publishDiagnostics", Time(3, [&](int) {
           vorna::lsp::ServerState big;
           long long t = 0;
           Open(big, large_open, t);
         }));
  const std::string long_line = OpenMessage("PRINT " + std::string(100000, 'A') + "\n");
  Report("vorna lsp: a line of 100,000 characters", Time(5, [&](int) {
           vorna::lsp::ServerState one;
           long long t = 0;
           Open(one, long_line, t);
         }));
  return 0;
}
