// The user's private directory (default images, residents' sockets) and the
// default image's path.
//
// Without XDG_RUNTIME_DIR the directory is /tmp/vorna-<uid>, a name any
// local user can take first (as a directory or a link). A name that is not
// this user's own private directory is never used: a fresh one is made with
// mkdtemp and recorded as a link in the user's state directory, where later
// programs of the same user find it again.
#include "platform/pc/private_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc/machine.h"
#include "platform/pc/proc_stat.h"

namespace vorna::pc {

std::string DefaultDirectory() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0') {
    return std::string(run) + "/vorna";
  }
  return "/tmp/vorna-" + std::to_string(geteuid());
}

bool OwnedAndClosed(const struct stat& st, const std::string& what, std::string* error) {
  if (st.st_uid != geteuid()) {
    *error = what + " belongs to another user; refusing to use it";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *error = what + " is open to other users (mode " + mode + "); refusing to use it";
    return false;
  }
  return true;
}

namespace {

// A real directory (not a link), this user's and closed to others.
bool IsPrivate(const std::string& dir, std::string* error) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "the machine directory " + dir + " is not a directory";
    return false;
  }
  return OwnedAndClosed(st, "the machine directory " + dir, error);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

// Creates `path` and its missing parents (mode 0700); true when it is a
// directory afterwards.
bool MakeDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the fallback directory is recorded: a link in the user's state
// directory, which must itself be private. "" when there is none.
std::string RecordPath(std::string* why) {
  std::string state = Env("XDG_STATE_HOME");
  if (state.empty()) {
    const std::string home = Env("HOME");
    if (home.empty() || home == "/") {
      *why = "no home directory to record a private directory in";
      return "";
    }
    state = home + "/.local/state";
  }
  const std::string dir = state + "/vorna";
  if (!MakeDirectories(dir)) {
    *why = "cannot create " + dir;
    return "";
  }
  if (!IsPrivate(dir, why)) return "";
  return dir + "/private-directory";
}

std::string ReadRecord(const std::string& record) {
  char target[PATH_MAX];
  const ssize_t n = readlink(record.c_str(), target, sizeof target - 1);
  if (n <= 0) return "";
  return std::string(target, static_cast<std::size_t>(n));
}

// The recorded fallback directory when it is still this user's private
// directory, else a fresh one made and recorded; "" with *why when neither.
std::string FallbackDirectory(std::string* why) {
  const std::string record = RecordPath(why);
  if (record.empty()) return "";
  std::string ignored;
  if (std::string known = ReadRecord(record); !known.empty() && IsPrivate(known, &ignored)) {
    return known;
  }
  std::string temp = Env("TMPDIR");
  if (temp.empty()) temp = "/tmp";
  std::string fresh = temp + "/vorna-" + std::to_string(geteuid()) + "-XXXXXX";
  if (mkdtemp(fresh.data()) == nullptr) {
    *why = "cannot create a private directory in " + temp + ": " + std::strerror(errno);
    return "";
  }
  // Put in place atomically; a program that did the same meanwhile may have
  // won, and then its directory is used by both.
  const std::string staged = record + "." + std::to_string(getpid());
  unlink(staged.c_str());
  if (symlink(fresh.c_str(), staged.c_str()) != 0 || rename(staged.c_str(), record.c_str()) != 0) {
    *why = "cannot record the private directory in " + record + ": " + std::strerror(errno);
    unlink(staged.c_str());
    rmdir(fresh.c_str());
    return "";
  }
  std::string now = ReadRecord(record);
  if (now != fresh && !now.empty() && IsPrivate(now, &ignored)) {
    rmdir(fresh.c_str());
    return now;
  }
  return fresh;
}

}  // namespace

bool PrivateDirectory(std::string* dir, std::string* error) {
  *dir = DefaultDirectory();
  if (mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create the machine directory " + *dir + ": " + std::strerror(errno) + "; " +
             kPrivateDirectoryFix;
    return false;
  }
  std::string problem;
  if (IsPrivate(*dir, &problem)) return true;
  // XDG_RUNTIME_DIR is the user's own choice: what is wrong there is theirs
  // to mend. The shared /tmp name may have been taken by anybody.
  if (std::getenv("XDG_RUNTIME_DIR") != nullptr && *std::getenv("XDG_RUNTIME_DIR") != '\0') {
    *error = problem + "; " + kPrivateDirectoryFix;
    return false;
  }
  std::string why;
  const std::string fallback = FallbackDirectory(&why);
  if (fallback.empty()) {
    *error = problem + ", and " + why + "; " + kPrivateDirectoryFix;
    return false;
  }
  *dir = fallback;
  return true;
}

std::string DefaultImagePath() {
  if (const char* env = std::getenv("VORNA_MACHINE"); env != nullptr && *env != '\0') return env;
  // The controlling terminal's device number, so that every program started
  // from one terminal shares one machine even when its streams are pipes.
  const unsigned long tty = ReadProcessStat(0).tty;
  const std::string name = tty == 0 ? "notty" : "tty-" + std::to_string(tty);
  std::string dir;
  std::string error;
  // Unsettled: the default place, which attaching then refuses with the reason.
  if (!PrivateDirectory(&dir, &error)) dir = DefaultDirectory();
  return dir + "/" + name + ".img";
}

}  // namespace vorna::pc
