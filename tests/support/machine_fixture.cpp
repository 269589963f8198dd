// Test support: fresh machine per test, headless console, program runner.
#include "tests/support/machine_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

namespace vorna::testing {

void MachineTest::SetUp() {
  char tmpl[] = "/tmp/vorna-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  old_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_);
  const std::string image = dir_ + "/machine.img";
  setenv("VORNA_MACHINE", image.c_str(), 1);
  // Residents' sockets go to the private directory: the test's own, so that
  // none outlives the test.
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  old_runtime_dir_ = runtime_dir != nullptr ? runtime_dir : "";
  had_runtime_dir_ = runtime_dir != nullptr;
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  std::string error;
  ASSERT_TRUE(pc::Attach(image, &error)) << error;
  pc::PowerOn();
  console::InitHeadless();
}

void MachineTest::TearDown() {
  std::filesystem::current_path(old_cwd_);
  pc::Detach();
  unsetenv("VORNA_MACHINE");
  if (had_runtime_dir_) {
    setenv("XDG_RUNTIME_DIR", old_runtime_dir_.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string MachineTest::Row(int row) const {
  const std::uint8_t* t = pc::TextMemory() + (row - 1) * 160;
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(t[c * 2]);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::uint8_t MachineTest::CharAt(int column, int row) const {
  return pc::TextMemory()[((row - 1) * 80 + (column - 1)) * 2];
}
std::uint8_t MachineTest::AttrAt(int column, int row) const {
  return pc::TextMemory()[((row - 1) * 80 + (column - 1)) * 2 + 1];
}

void MachineTest::PushKeys(std::string_view ascii) {
  for (char c : ascii) console::PushKey(static_cast<std::uint8_t>(c));
}
void MachineTest::PushExtended(std::uint8_t scan) { console::PushKey(0, scan); }

std::string MachineTest::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void MachineTest::WriteFile(const std::string& name, std::string_view content) const {
  std::ofstream out(dir_ + "/" + name, std::ios::binary);
  out << content;
}

int StatusOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const dos::Halt& h) {
    return h.status;
  }
  return -1;
}

std::string BinPath(const std::string& program) {
  return std::string(VORNA_BIN_DIR) + "/" + program;
}

namespace {
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

ProgramResult RunBuiltProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& stdin_text, const std::string& cwd,
                              const std::vector<std::string>& env) {
  char tmpl[] = "/tmp/vorna-run-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return {};
  const std::string io = tmpl;
  {
    std::ofstream in(io + "/stdin", std::ios::binary);
    in << stdin_text;
  }
  const std::string path = program.find('/') == std::string::npos ? BinPath(program) : program;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(strdup(e.c_str()));
    const int in = open((io + "/stdin").c_str(), O_RDONLY);
    const int out = open((io + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((io + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setsid();  // no controlling terminal: as in CI
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  ProgramResult result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(io + "/stdout");
  result.err = Slurp(io + "/stderr");
  std::error_code ec;
  std::filesystem::remove_all(io, ec);
  return result;
}

}  // namespace vorna::testing
