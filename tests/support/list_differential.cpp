// Runs a statement list in the process and keeps what a user could see of
// the run, and compares two such outcomes (see list_differential.h).
#include "tests/support/list_differential.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "eval/eval.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/graphics/graphics.h"
#include "platform/pc/machine.h"
#include "runtime/runtime.h"

namespace vorna::testing {
namespace {

// The hooks are plain function pointers: they write to the run in progress.
std::vector<std::string>* g_events = nullptr;

void OnStatementError(std::string_view message) {
  g_events->push_back("statement error: " + std::string(message));
}
void OnMessage(std::string_view message) {
  g_events->push_back("evaluator: " + std::string(message));
}
void OnTrace(runtime::TraceEvent event, std::string_view text, std::string_view value) {
  static constexpr const char* kKinds[] = {"statement", "skipped", "stored"};
  g_events->push_back("trace " + std::string(kKinds[static_cast<int>(event)]) + ": " +
                      std::string(text) + " = " + std::string(value));
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Control characters shown as \xNN so that a report stays one line.
std::string Shown(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ScreenRow(const std::string& screen, int row) {
  std::string s;
  for (int c = 0; c < pc::kTextColumns; ++c) {
    const int cell = row * pc::kTextColumns + c;
    s += screen[static_cast<std::size_t>(cell) * 2];
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Both(const std::string& what, const std::string& fast, const std::string& exact) {
  return what + "\n  fast:  " + Shown(fast) + "\n  exact: " + Shown(exact);
}

std::string PairsDifference(const char* what,
                            const std::vector<std::pair<std::string, std::string>>& fast,
                            const std::vector<std::pair<std::string, std::string>>& exact) {
  const std::size_t n = std::max(fast.size(), exact.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string f = i < fast.size() ? fast[i].first + " = " + fast[i].second : "(none)";
    const std::string e = i < exact.size() ? exact[i].first + " = " + exact[i].second : "(none)";
    if (f != e) return Both(std::string(what) + " #" + std::to_string(i), f, e);
  }
  return {};
}

// The directory is kept from run to run and only emptied: making and
// removing it for every run costs more than the run on a busy disk.
void EmptyDirectory(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::filesystem::remove_all(entry.path());
  }
}

}  // namespace

ListOutcome RunListOnce(std::string_view list, bool fast_paths, const std::string& dir) {
  ListOutcome out;
  runtime::StatementList statements;
  std::string error;
  if (!runtime::ParseStatementList(std::string(list), "list", &statements, &error)) {
    out.parsed = false;
    return out;
  }
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::create_directories(dir);
  EmptyDirectory(dir);
  std::filesystem::current_path(dir);

  pc::PowerOn();
  console::ScopedConsole use_console;
  const auto graph = std::make_unique<graphics::GraphState>();
  graphics::ScopedGraphics use_graphics(*graph);
  eval::EvalState evaluator;
  evaluator.fast_paths = fast_paths;
  evaluator.on_message = &OnMessage;
  eval::ScopedEval use_eval(evaluator);
  const auto runtime_state = std::make_unique<runtime::RuntimeState>();
  runtime_state->on_statement_error = &OnStatementError;
  runtime_state->on_trace = &OnTrace;
  runtime::ScopedRuntime use_runtime(*runtime_state);
  g_events = &out.events;

  console::InitHeadless();
  out.status = dos::RunInMachine([&statements] {
    console::InitHeadless();
    runtime::RunStatementList(statements);
  });
  g_events = nullptr;

  out.run_error_line = runtime::RunErrorLine("list");
  const std::uint8_t* text = pc::TextMemory();
  out.screen.assign(reinterpret_cast<const char*>(text), pc::kTextBytes);
  out.cursor_column = console::WhereX();
  out.cursor_row = console::WhereY();
  out.text_attribute = console::TextAttr();
  const runtime::VariableStore& store = runtime::State().variables;
  for (int i = 0; i <= store.last_variable; ++i) {
    out.variables.emplace_back(std::string(store.names[i].view()),
                               std::string(store.values[i].view()));
  }
  out.error_flag = runtime::State().error.flag;
  out.error_text = std::string(runtime::State().error.text.view());
  if (graphics::State().ever_started) {
    const pc::Image& image = pc::image();
    out.frame.assign(reinterpret_cast<const char*>(image.frame), sizeof image.frame);
    out.palette.assign(reinterpret_cast<const char*>(image.palette), sizeof image.palette);
  }
  out.random_seed = eval::Eval().random_seed;
  out.expression_ok = eval::Eval().expression_ok;

  std::filesystem::current_path(home);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    out.files.emplace_back(entry.path().filename().string(), Slurp(entry.path()));
  }
  std::sort(out.files.begin(), out.files.end());
  EmptyDirectory(dir);
  return out;
}

std::string FirstDifference(const ListOutcome& fast, const ListOutcome& exact) {
  if (fast.parsed != exact.parsed) return "the list was refused by one run only";
  if (fast.status != exact.status) {
    return Both("exit status", std::to_string(fast.status), std::to_string(exact.status));
  }
  if (fast.run_error_line != exact.run_error_line) {
    return Both("run-time error line", fast.run_error_line, exact.run_error_line);
  }
  if (fast.screen != exact.screen) {
    std::size_t at = 0;
    while (fast.screen[at] == exact.screen[at]) ++at;
    const int cell = static_cast<int>(at / 2);
    const int row = cell / pc::kTextColumns;
    const std::string where = "screen at column " + std::to_string(cell % pc::kTextColumns + 1) +
                              ", row " + std::to_string(row + 1) +
                              (at % 2 == 0 ? " (character)" : " (attribute)") + "; the row:";
    return Both(where, ScreenRow(fast.screen, row), ScreenRow(exact.screen, row));
  }
  const auto cursor = [](const ListOutcome& o) {
    return std::to_string(o.cursor_column) + "," + std::to_string(o.cursor_row) + " attribute " +
           std::to_string(o.text_attribute);
  };
  if (cursor(fast) != cursor(exact)) return Both("cursor", cursor(fast), cursor(exact));
  if (std::string d = PairsDifference("variable", fast.variables, exact.variables); !d.empty()) {
    return d;
  }
  if (fast.error_flag != exact.error_flag || fast.error_text != exact.error_text) {
    return Both("statement error", std::to_string(fast.error_flag) + " " + fast.error_text,
                std::to_string(exact.error_flag) + " " + exact.error_text);
  }
  const std::size_t n = std::max(fast.events.size(), exact.events.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string f = i < fast.events.size() ? fast.events[i] : "(none)";
    const std::string e = i < exact.events.size() ? exact.events[i] : "(none)";
    if (f != e) return Both("message or trace line #" + std::to_string(i), f, e);
  }
  if (fast.random_seed != exact.random_seed) {
    return Both("random seed", std::to_string(fast.random_seed), std::to_string(exact.random_seed));
  }
  if (fast.expression_ok != exact.expression_ok) {
    return Both("expression fault flag", fast.expression_ok ? "ok" : "faulty",
                exact.expression_ok ? "ok" : "faulty");
  }
  if (fast.frame != exact.frame) {
    if (fast.frame.size() != exact.frame.size()) {
      return Both("graphics mode started", fast.frame.empty() ? "no" : "yes",
                  exact.frame.empty() ? "no" : "yes");
    }
    std::size_t at = 0;
    while (fast.frame[at] == exact.frame[at]) ++at;
    return Both("graphics frame at x " + std::to_string(at % pc::kGraphicsWidth) + ", y " +
                    std::to_string(at / pc::kGraphicsWidth) + " (palette index)",
                std::to_string(fast.frame[at]), std::to_string(exact.frame[at]));
  }
  if (fast.palette != exact.palette) return Both("palette", fast.palette, exact.palette);
  return PairsDifference("file", fast.files, exact.files);
}

}  // namespace vorna::testing
