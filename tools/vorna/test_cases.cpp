// Finding the cases of `vorna test` and reading their expectation files.
#include "tools/vorna/test_cases.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tools/vorna/key_text.h"

namespace vorna::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFilesSuffix = ".files";

bool ParseStatus(const std::string& text, int* status) {
  std::string s = text;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  if (s.empty() || s.size() > 3) return false;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  *status = std::atoi(s.c_str());
  return *status <= 255;
}

void ReadCase(const fs::path& list, const std::string& name, std::vector<TestCase>* cases,
              std::vector<CaseFault>* faults) {
  TestCase c;
  c.name = name;
  c.list = list;
  const std::size_t faults_before = faults->size();
  std::string text;
  if (fs::exists(Sibling(c, ".keys"))) {
    if (!ReadWholeFile(Sibling(c, ".keys"), &text)) {
      faults->push_back({Sibling(c, ".keys").string(), 1, "cannot be read"});
    } else if (KeyTextError error; !KeyTextBytes(text, &c.keys, &error)) {
      faults->push_back({Sibling(c, ".keys").string(), error.line, error.message});
    }
  }
  c.has_out = ReadWholeFile(Sibling(c, ".out"), &c.out);
  c.has_screen = ReadWholeFile(Sibling(c, ".screen"), &c.screen);
  if (ReadWholeFile(Sibling(c, ".status"), &text) && !ParseStatus(text, &c.status)) {
    faults->push_back({Sibling(c, ".status").string(), 1, "not an exit status (0 to 255)"});
  }
  const fs::path files = Sibling(c, kFilesSuffix);
  std::error_code ec;
  if (fs::is_directory(files, ec)) {
    c.has_files = true;
    for (const auto& entry : fs::directory_iterator(files, ec)) {
      std::string content;
      if (!entry.is_regular_file() || !ReadWholeFile(entry.path(), &content)) {
        faults->push_back({entry.path().string(), 1, "not a readable file"});
        continue;
      }
      c.files.emplace_back(entry.path().filename().string(), std::move(content));
    }
    std::sort(c.files.begin(), c.files.end());
  }
  if (faults->size() == faults_before) cases->push_back(std::move(c));
}

}  // namespace

fs::path Sibling(const TestCase& c, const char* suffix) {
  fs::path p = c.list;
  p.replace_extension(suffix);
  return p;
}

bool ReadWholeFile(const fs::path& path, std::string* content) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *content = ss.str();
  return true;
}

void FindCases(const std::vector<std::string>& paths, bool all_lists, std::vector<TestCase>* cases,
               std::vector<CaseFault>* faults) {
  for (const std::string& given : paths) {
    const fs::path root(given);
    std::error_code ec;
    if (fs::is_regular_file(root, ec)) {
      if (root.extension() != ".bas") {
        faults->push_back({given, 1, "not a statement list (NAME.bas)"});
        continue;
      }
      fs::path out = root;
      out.replace_extension(".out");
      if (!all_lists && !fs::exists(out)) {
        faults->push_back({given, 1, "no " + out.string() + " beside it (--update writes one)"});
        continue;
      }
      fs::path name = root.lexically_normal();
      ReadCase(root.lexically_normal(), name.replace_extension().string(), cases, faults);
      continue;
    }
    if (!fs::is_directory(root, ec)) {
      faults->push_back({given, 1, "no such file or folder"});
      continue;
    }
    std::vector<fs::path> lists;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path& p = it->path();
      if (it->is_directory() && p.extension() == kFilesSuffix) {
        it.disable_recursion_pending();  // a case's files are not cases
        continue;
      }
      if (!it->is_regular_file() || p.extension() != ".bas") continue;
      fs::path out = p;
      out.replace_extension(".out");
      if (all_lists || fs::exists(out)) lists.push_back(p.lexically_normal());
    }
    std::sort(lists.begin(), lists.end());
    for (const fs::path& p : lists) {
      fs::path name = p;
      ReadCase(p, name.replace_extension().string(), cases, faults);
    }
  }
}

}  // namespace vorna::tools
