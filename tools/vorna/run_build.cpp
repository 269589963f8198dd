// `vorna run FILE` and `vorna build FILE -o PROG`: load a statement list and
// run it with the statement runtime, or make a standalone program of it by
// appending it to the prebuilt stub executable.
#include "tools/vorna/run_build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/runtime.h"
#include "tools/vorna/run_reports.h"

namespace vorna::tools {
namespace {

constexpr const char* kRunUsage =
    "Usage: vorna run [--warn] [--trace] [--virtual-time] [--record FILE.cast] FILE\n"
    "Runs the statement list in FILE (one BASIC statement a line, each at most\n"
    "255 characters) exactly as basrun runs its built-in list: banner, then\n"
    "every statement in order. FILE - reads the list from standard input; a\n"
    "first line starting with #! is skipped, so a list can be a script\n"
    "(#!/usr/bin/env -S vorna run). The exit status is the program's; after a\n"
    "run-time error one line on standard error says where:\n"
    "FILE:LINE: runtime error N (meaning): STATEMENT\n"
    "  --warn   report each statement that fails and each message of the\n"
    "           expression evaluator, as FILE:LINE: message on standard error,\n"
    "           once for each line and message (the dialect itself abandons\n"
    "           them silently)\n"
    "  --trace  like sh -x: each statement as prepared (FILE:LINE: STATEMENT),\n"
    "           and under it each word skipped as no keyword and each variable\n"
    "           stored (NAME = value), on standard error\n"
    "  --virtual-time  pauses, tones and the input blink advance a clock of\n"
    "           the run instead of taking their time (also on a terminal);\n"
    "           what the program shows and writes stays the same\n"
    "  --record FILE.cast  write what the program shows, with its timing, as\n"
    "           an asciicast file (asciinema play FILE.cast plays it back)\n";

constexpr const char* kBuildUsage =
    "Usage: vorna build FILE -o PROG [--stub STUB]\n"
    "Writes PROG, a standalone program that carries the statement list in FILE\n"
    "and runs it as basrun runs its own. No compiler is needed; PROG needs no\n"
    "other file.\n"
    "  -o, --output PROG  the program to write (mode 0755)\n"
    "  --stub STUB        the program stub to start from (default: basrun-stub\n"
    "                     next to the vorna executable, else in ../lib/vorna\n"
    "                     from it)\n";

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// The stub sits beside vorna in the build tree and in PREFIX/lib/vorna once
// installed (PREFIX/bin/vorna); both are found from vorna's own path, so an
// installed copy never depends on the build tree.
std::vector<std::string> StubCandidates() {
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
  const std::size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
  return {dir + "/basrun-stub", dir + "/../lib/vorna/basrun-stub"};
}

// The first stub that exists, or "" when there is none.
std::string DefaultStubPath() {
  for (const std::string& path : StubCandidates()) {
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return {};
}

// Whether two names lead to one file (one device and inode), or are the
// same name.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

int UsageError(std::string_view verb, std::string_view message) {
  std::fprintf(stderr, "vorna%s%.*s: %.*s\nTry 'vorna --help'.\n", verb.empty() ? "" : " ",
               static_cast<int>(verb.size()), verb.data(), static_cast<int>(message.size()),
               message.data());
  return 2;
}

int VornaRun(int argc, char** argv) {
  std::string file;
  std::string record;
  bool warn = false;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (IsHelp(arg)) {
      std::fputs(kRunUsage, stdout);
      return 0;
    }
    if (arg == "--warn" || arg == "--trace") {
      (arg == "--warn" ? warn : trace) = true;
      continue;
    }
    if (arg == "--virtual-time") {
      console::RequestVirtualTime();
      continue;
    }
    if (arg == "--record") {
      if (i + 1 >= argc) return UsageError("run", "--record needs a FILE");
      record = argv[++i];
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("run", "unknown option " + std::string(arg));
    }
    if (!file.empty()) return UsageError("run", "only one FILE may be given");
    file = arg;
  }
  if (file.empty()) return UsageError("run", "missing FILE");
  runtime::StatementFile statements;
  std::string error;
  if (!runtime::OpenStatementFile(file, &statements, &error)) {
    std::fprintf(stderr, "vorna run: %s\n", error.c_str());
    return 1;
  }
  if (!record.empty()) {
    // The console starts the recording (as for every program, from the
    // environment); a file that cannot be written is said here, before the run.
    FILE* cast = std::fopen(record.c_str(), "w");
    if (cast == nullptr) {
      std::fprintf(stderr, "vorna run: cannot record to %s: %s\n", record.c_str(),
                   std::strerror(errno));
      return 1;
    }
    std::fclose(cast);
    setenv("VORNA_RECORD", record.c_str(), 1);
  }
  if (warn) StartWarnings(file);
  if (trace) StartTrace(file);
  const int status = dos::RunInMachine([&statements] {
    console::Init();
    runtime::RunStatementFile(statements);
  });
  StopReports();
  // Below the final frame, which the end of the run has presented.
  if (const std::string where = runtime::RunErrorLine(file); !where.empty()) {
    std::fprintf(stderr, "%s\n", where.c_str());
  }
  return status;
}

int VornaBuild(int argc, char** argv) {
  std::string file;
  std::string out;
  std::string stub;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (IsHelp(arg)) {
      std::fputs(kBuildUsage, stdout);
      return 0;
    }
    if (arg == "-o" || arg == "--output" || arg == "--stub") {
      if (i + 1 >= argc) {
        return UsageError("build", "option " + std::string(arg) + " needs a value");
      }
      (arg == "--stub" ? stub : out) = argv[++i];
      continue;
    }
    if (arg.starts_with("--output=")) {
      out = arg.substr(9);
      continue;
    }
    if (arg.starts_with("--stub=")) {
      stub = arg.substr(7);
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("build", "unknown option " + std::string(arg));
    }
    if (!file.empty()) return UsageError("build", "only one FILE may be given");
    file = arg;
  }
  if (file.empty()) return UsageError("build", "missing FILE");
  if (out.empty()) return UsageError("build", "missing -o PROG");
  if (stub.empty()) stub = DefaultStubPath();
  if (stub.empty()) {
    const std::vector<std::string> looked_in = StubCandidates();
    std::fprintf(stderr,
                 "vorna build: no program stub found (looked for %s and %s); give one with "
                 "--stub\n",
                 looked_in[0].c_str(), looked_in[1].c_str());
    return 1;
  }
  if (SameFile(out, file) || SameFile(out, stub)) {
    std::fprintf(stderr, "vorna build: %s would replace %s; choose another output\n", out.c_str(),
                 SameFile(out, file) ? "the statement list itself" : "the program stub");
    return 1;
  }
  runtime::StatementList list;
  std::string error;
  if (!runtime::LoadStatementList(file, &list, &error) ||
      !runtime::BuildExecutable(list, stub, out, &error)) {
    std::fprintf(stderr, "vorna build: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace vorna::tools
