// `vorna test`: options, running each case as a child `vorna run` on a
// machine image and folder of its own, comparing, reporting (diffs, the
// summary line, JUnit XML) and writing expectations with --update.
#include "tools/vorna/test_runner.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/vorna/test_cases.h"
#include "tools/vorna/text_diff.h"

namespace vorna::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: vorna test [options] [PATH...]\n"
    "Runs the test cases under each PATH (default: the current folder): a\n"
    "statement list NAME.bas with NAME.keys (the keys to type), NAME.out (the\n"
    "expected transcript) and optionally NAME.screen, NAME.status and a folder\n"
    "NAME.files beside it. Each case runs on a fresh machine of its own, in\n"
    "virtual time. Prints a diff for each failure, then 'N passed, M failed'.\n"
    "Exit status: 0 all passed, 1 some failed, 2 a malformed case.\n"
    "  -j, --jobs N     run N cases at once (default: the number of cores)\n"
    "  -k PATTERN       only cases whose name contains PATTERN (or matches it,\n"
    "                   when it has * ? or [)\n"
    "  --update         write the expectations from what the runs do\n"
    "  --junit FILE     also write the results as JUnit XML\n"
    "  --real-time      take every pause its real time\n";

// A case that runs longer than this is stopped and fails.
constexpr int kCaseTimeoutS = 120;

struct Options {
  std::vector<std::string> paths;
  unsigned jobs = 0;
  std::string pattern;
  bool update = false;
  bool real_time = false;
  std::string junit;
};

struct CaseResult {
  bool passed = false;
  std::string what;    // the parts that differ, for the FAIL line and JUnit
  std::string report;  // the diffs
  double seconds = 0;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vorna test: %s\n%s", message.c_str(), kUsage);
  return 2;
}

bool Selected(const std::string& name, const std::string& pattern) {
  if (pattern.empty()) return true;
  if (pattern.find_first_of("*?[") != std::string::npos) {
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
  }
  return name.find(pattern) != std::string::npos;
}

std::string SelfPath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("vorna") : self.string();
}

bool WriteWholeFile(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

// The regular files directly in a folder, by name.
std::map<std::string, std::string> FilesIn(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string content;
    if (entry.is_regular_file() && ReadWholeFile(entry.path(), &content)) {
      files.emplace(entry.path().filename().string(), std::move(content));
    }
  }
  return files;
}

// The environment of a case's programs: the caller's, with the machine,
// the residents' sockets, the time and PATH (the suite's programs first, for
// SHELL) set for the case, and no recording or tone log.
std::vector<std::string> CaseEnvironment(const fs::path& scratch, bool real_time,
                                         const std::string& self) {
  static constexpr std::string_view kReplaced[] = {
      "VORNA_MACHINE=", "XDG_RUNTIME_DIR=", "VORNA_TIME=",
      "VORNA_RECORD=",  "VORNA_TONE_LOG=",  "PATH="};
  std::vector<std::string> env;
  std::string path;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    if (entry.starts_with("PATH=")) path = entry.substr(5);
    bool replaced = false;
    for (const std::string_view r : kReplaced) replaced = replaced || entry.starts_with(r);
    if (!replaced) env.emplace_back(entry);
  }
  env.push_back("VORNA_MACHINE=" + (scratch / "machine.img").string());
  env.push_back("XDG_RUNTIME_DIR=" + scratch.string());
  env.push_back(std::string("VORNA_TIME=") + (real_time ? "real" : "virtual"));
  env.push_back("PATH=" + fs::path(self).parent_path().string() + (path.empty() ? "" : ":") + path);
  return env;
}

// Runs argv with standard input, output and error from and to files, in
// `cwd`, without a controlling terminal. Returns the exit status (128 +
// signal for a killed one), or -1 when it did not start or ran too long.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const fs::path& cwd, const fs::path& in, const fs::path& out, const fs::path& err) {
  // Everything the child needs is made before fork: after it, only calls
  // that are safe in a child of a threaded process.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string cwd_s = cwd.string();
  const std::string in_s = in.string();
  const std::string out_s = out.string();
  const std::string err_s = err.string();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setsid();
    const int i = open(in_s.c_str(), O_RDONLY | O_CLOEXEC);
    const int o = open(out_s.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int e = open(err_s.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (i < 0 || o < 0 || e < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
        chdir(cwd_s.c_str()) != 0) {
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCaseTimeoutS);
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

void Compare(CaseResult& r, const std::string& part, const std::string& expected,
             const std::string& actual, const std::string& expected_name,
             const std::string& actual_name) {
  const std::string diff = UnifiedDiff(expected, actual, expected_name, actual_name);
  if (diff.empty()) return;
  r.what += (r.what.empty() ? "" : ", ") + part;
  r.report += diff;
}

void WriteExpectations(const TestCase& c, const std::string& transcript, const std::string& screen,
                       int status, const std::map<std::string, std::string>& written) {
  WriteWholeFile(Sibling(c, ".out"), transcript);
  WriteWholeFile(Sibling(c, ".screen"), screen);
  std::error_code ec;
  if (status != 0) {
    WriteWholeFile(Sibling(c, ".status"), std::to_string(status) + "\n");
  } else {
    fs::remove(Sibling(c, ".status"), ec);
  }
  const fs::path files = Sibling(c, ".files");
  fs::remove_all(files, ec);
  if (written.empty()) return;
  fs::create_directories(files, ec);
  for (const auto& [name, content] : written) WriteWholeFile(files / name, content);
}

CaseResult RunCase(const TestCase& c, const Options& options, const std::string& self) {
  CaseResult r;
  const auto start = std::chrono::steady_clock::now();
  char tmpl[] = "/tmp/vorna-case-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    r.what = "no scratch folder";
    r.report = std::string("cannot make a scratch folder: ") + std::strerror(errno) + "\n";
    return r;
  }
  const fs::path scratch = tmpl;
  const fs::path work = scratch / "run";
  std::error_code ec;
  fs::create_directories(work, ec);
  // The run's folder holds what the case's folder holds (data files the
  // list reads); a file the run then changes or adds is a file it wrote.
  // Files the case expects the run to write are left out: one left in the
  // folder by an earlier run by hand would hide the run's own writing.
  std::map<std::string, std::string> before = FilesIn(fs::absolute(c.list).parent_path());
  for (const auto& file : c.files) before.erase(file.first);
  for (const auto& [name, content] : before) WriteWholeFile(work / name, content);
  WriteWholeFile(scratch / "keys", c.keys);
  WriteWholeFile(scratch / "empty", "");

  const std::vector<std::string> env = CaseEnvironment(scratch, options.real_time, self);
  const int status = Spawn({self, "run", c.list.filename().string()}, env, work, scratch / "keys",
                           scratch / "out", scratch / "err");
  std::string transcript;
  std::string errors;
  ReadWholeFile(scratch / "out", &transcript);
  ReadWholeFile(scratch / "err", &errors);
  std::string screen;
  // A graphics screen has no text form: `vorna screen` says so on stderr,
  // and that line is what the case expects instead.
  const int screen_status = Spawn({self, "screen", "--text"}, env, work, scratch / "empty",
                                  scratch / "screen", scratch / "screen.err");
  ReadWholeFile(scratch / (screen_status == 0 ? "screen" : "screen.err"), &screen);
  // Residents the run left behind end with their machine.
  Spawn({self, "reset"}, env, work, scratch / "empty", scratch / "reset", scratch / "reset.err");

  std::map<std::string, std::string> written;
  for (auto& [name, content] : FilesIn(work)) {
    const auto was = before.find(name);
    if (was == before.end() || was->second != content) written.emplace(name, std::move(content));
  }
  fs::remove_all(scratch, ec);

  if (status < 0) {
    r.what = "did not finish";
    r.report =
        "the run did not start or took longer than " + std::to_string(kCaseTimeoutS) + " s\n";
  } else if (options.update) {
    WriteExpectations(c, transcript, screen, status, written);
    r.passed = true;
  } else {
    Compare(r, "transcript", c.out, transcript, c.name + ".out", "transcript of the run");
    if (c.has_screen) {
      Compare(r, "screen", c.screen, screen, c.name + ".screen", "screen after the run");
    }
    if (status != c.status) {
      r.what += (r.what.empty() ? "" : ", ") + std::string("status");
      r.report +=
          "exit status " + std::to_string(status) + ", expected " + std::to_string(c.status) + "\n";
    }
    if (c.has_files) {
      std::map<std::string, std::string> expected(c.files.begin(), c.files.end());
      for (const auto& [name, content] : expected) {
        const auto got = written.find(name);
        if (got == written.end()) {
          r.what += (r.what.empty() ? "" : ", ") + name;
          r.report += name + ": not written by the run\n";
        } else {
          Compare(r, name, content, got->second, c.name + ".files/" + name, name + " as written");
        }
      }
      for (const auto& [name, content] : written) {
        if (expected.count(name) == 0) {
          r.what += (r.what.empty() ? "" : ", ") + name;
          r.report += name + ": written by the run, not expected\n";
        }
      }
    }
    if (!r.what.empty() && !errors.empty()) r.report += "standard error of the run:\n" + errors;
    r.passed = r.what.empty();
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// XML text: markup characters escaped, and characters XML 1.0 does not
// allow (most controls, the escape of a colour sequence) shown as U+FFFD.
std::string XmlText(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "\xEF\xBF\xBD";
        } else {
          out += ch;
        }
    }
  }
  return out;
}

bool WriteJunit(const std::string& path, const std::vector<TestCase>& cases,
                const std::vector<CaseResult>& results) {
  std::size_t failures = 0;
  double total = 0;
  for (const CaseResult& r : results) {
    failures += r.passed ? 0 : 1;
    total += r.seconds;
  }
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  char head[160];
  std::snprintf(head, sizeof head,
                "<testsuites>\n<testsuite name=\"vorna test\" tests=\"%zu\" failures=\"%zu\" "
                "errors=\"0\" time=\"%.3f\">\n",
                cases.size(), failures, total);
  xml += head;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string folder = cases[i].list.parent_path().string();
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", results[i].seconds);
    xml += "  <testcase name=\"" + XmlText(cases[i].list.stem().string()) + "\" classname=\"" +
           XmlText(folder.empty() ? "." : folder) + "\" time=\"" + time + "\"";
    if (results[i].passed) {
      xml += "/>\n";
    } else {
      xml += ">\n    <failure message=\"" + XmlText(results[i].what + " differ") + "\">" +
             XmlText(results[i].report) + "</failure>\n  </testcase>\n";
    }
  }
  xml += "</testsuite>\n</testsuites>\n";
  return WriteWholeFile(path, xml);
}

bool ParseJobs(std::string_view text, unsigned* jobs) {
  if (text.empty() || text.size() > 4) return false;
  unsigned n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  *jobs = n;
  return n > 0;
}

}  // namespace

int VornaTest(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--update") {
      options.update = true;
    } else if (arg == "--real-time") {
      options.real_time = true;
    } else if (arg == "-j" || arg == "--jobs") {
      if (!has_value || !ParseJobs(argv[i + 1], &options.jobs)) {
        return UsageError(std::string(arg) + " needs a number of cases at once (1 or more)");
      }
      ++i;
    } else if (arg.starts_with("-j") && arg.size() > 2) {
      if (!ParseJobs(arg.substr(2), &options.jobs)) {
        return UsageError("-j needs a number of cases at once (1 or more)");
      }
    } else if (arg == "-k") {
      if (!has_value) return UsageError("-k needs a PATTERN");
      options.pattern = argv[++i];
    } else if (arg == "--junit") {
      if (!has_value) return UsageError("--junit needs a FILE");
      options.junit = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + std::string(arg));
    } else {
      options.paths.emplace_back(arg);
    }
  }
  if (options.paths.empty()) options.paths.emplace_back(".");
  if (options.jobs == 0) options.jobs = std::max(1U, std::thread::hardware_concurrency());

  std::vector<TestCase> found;
  std::vector<CaseFault> faults;
  FindCases(options.paths, options.update, &found, &faults);
  for (const CaseFault& f : faults) {
    std::fprintf(stderr, "%s:%d: %s\n", f.file.c_str(), f.line, f.message.c_str());
  }
  if (!faults.empty()) return 2;
  std::vector<TestCase> cases;
  for (TestCase& c : found) {
    if (Selected(c.name, options.pattern)) cases.push_back(std::move(c));
  }

  // Workers take the next case; results are printed in the cases' order as
  // soon as every earlier one is done.
  const std::string self = SelfPath();
  std::vector<CaseResult> results(cases.size());
  std::vector<bool> done(cases.size(), false);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const std::size_t worker_count = std::min<std::size_t>(options.jobs, cases.size());
  for (std::size_t w = 0; w < worker_count; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < cases.size(); i = next++) {
        CaseResult r = RunCase(cases[i], options, self);
        const std::lock_guard<std::mutex> lock(mutex);
        results[i] = std::move(r);
        done[i] = true;
        finished.notify_all();
      }
    });
  }
  std::size_t passed = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return done[i]; });
    const CaseResult& r = results[i];
    if (r.passed) {
      ++passed;
      std::printf("%s %s\n", options.update ? "updated" : "ok  ", cases[i].name.c_str());
    } else {
      std::printf("FAIL %s (%s)\n%s", cases[i].name.c_str(), r.what.c_str(), r.report.c_str());
    }
    std::fflush(stdout);
  }
  for (std::thread& t : workers) t.join();
  const std::size_t failed = cases.size() - passed;
  std::printf("%zu passed, %zu failed\n", passed, failed);
  if (!options.junit.empty() && !WriteJunit(options.junit, cases, results)) {
    std::fprintf(stderr, "vorna test: cannot write %s\n", options.junit.c_str());
    return 2;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace vorna::tools
