// `vorna run FILE` and `vorna build FILE -o PROG`: load a statement list and
// run it with the statement runtime, or make a standalone program of it by
// appending it to the prebuilt stub executable.
#include "tools/vorna/run_build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/runtime.h"

namespace vorna::tools {
namespace {

constexpr const char* kRunUsage =
    "Usage: vorna run [--warn] FILE\n"
    "Runs the statement list in FILE (one BASIC statement a line, each at most\n"
    "255 characters) exactly as basrun runs its built-in list: banner, then\n"
    "every statement in order. The exit status is the program's.\n"
    "  --warn  report each statement that fails, as FILE:LINE: message on\n"
    "          standard error (the dialect itself abandons them silently)\n";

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

int UsageError(const char* verb, const std::string& message, const char* usage) {
  std::fprintf(stderr, "vorna %s: %s\n%s", verb, message.c_str(), usage);
  return 2;
}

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

// Where --warn reports: the list's file name, and the line is the index of
// the statement being run (one statement a line, empty lines included).
std::string g_warn_file;

void WarnStatementError(std::string_view message) {
  std::fprintf(stderr, "%s:%zu: %.*s\n", g_warn_file.c_str(), runtime::State().statement_index + 1,
               static_cast<int>(message.size()), message.data());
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

int VornaRun(int argc, char** argv) {
  std::string file;
  bool warn = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (IsHelp(arg)) {
      std::fputs(kRunUsage, stdout);
      return 0;
    }
    if (arg == "--warn") {
      warn = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("run", "unknown option " + std::string(arg), kRunUsage);
    }
    if (!file.empty()) return UsageError("run", "only one FILE may be given", kRunUsage);
    file = arg;
  }
  if (file.empty()) return UsageError("run", "missing FILE", kRunUsage);
  if (warn) {
    g_warn_file = file;
    runtime::State().on_statement_error = &WarnStatementError;
  }
  runtime::StatementFile statements;
  std::string error;
  if (!runtime::OpenStatementFile(file, &statements, &error)) {
    std::fprintf(stderr, "vorna run: %s\n", error.c_str());
    return 1;
  }
  return dos::RunInMachine([&statements] {
    console::Init();
    runtime::RunStatementFile(statements);
  });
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
        return UsageError("build", "option " + std::string(arg) + " needs a value", kBuildUsage);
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
      return UsageError("build", "unknown option " + std::string(arg), kBuildUsage);
    }
    if (!file.empty()) return UsageError("build", "only one FILE may be given", kBuildUsage);
    file = arg;
  }
  if (file.empty()) return UsageError("build", "missing FILE", kBuildUsage);
  if (out.empty()) return UsageError("build", "missing -o PROG", kBuildUsage);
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
