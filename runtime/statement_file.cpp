// Statement files run as they are read: a long list is read a block at a
// time while its statements execute, so that it takes no memory of its own
// size. A program of 100,000 statements is 2 MB of text; reading it whole
// touched every page of it, and each new page costs the system a fault.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/common/byte_blocks.h"
#include "platform/dos/halt.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

// A line longer than this (its CR included) is too long for a statement.
constexpr std::size_t kLongestLine = Text255::kCapacity + 1;

enum class LineResult { kLine, kEnd, kReadError, kTooLong, kShorter };

// The next line of the file, without its line end (LF or CR LF). The
// block is refilled when a line runs past its end.
LineResult NextLine(StatementFile& f, std::string_view* line) {
  char* const buffer = f.buffer.get();
  for (;;) {
    const char* const from = buffer + f.begin;
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', f.end - f.begin));
    if (newline != nullptr || (f.at_end && f.begin < f.end)) {
      const char* const stop = newline != nullptr ? newline : buffer + f.end;
      *line = std::string_view(from, static_cast<std::size_t>(stop - from));
      f.begin = newline != nullptr ? static_cast<std::size_t>(newline - buffer) + 1 : f.end;
      if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
      ++f.line_number;
      return line->size() > static_cast<std::size_t>(Text255::kCapacity) ? LineResult::kTooLong
                                                                         : LineResult::kLine;
    }
    if (f.at_end) return LineResult::kEnd;
    if (f.end - f.begin > kLongestLine) {
      ++f.line_number;
      return LineResult::kTooLong;
    }
    // The start of a line stays; the rest of the block is read behind it.
    std::memmove(buffer, from, f.end - f.begin);
    f.end -= f.begin;
    f.begin = 0;
    // Never past the list's length: the checked length once checked, and a
    // built program's list ends at its trailer.
    const std::size_t room = StatementFile::kBlock - f.end;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(room, f.size - f.read));
    const ssize_t n = want == 0 ? 0 : ::read(f.fd, buffer + f.end, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LineResult::kReadError;
    }
    if (n == 0) {
      if (f.checked && f.read < f.size) return LineResult::kShorter;
      f.at_end = true;
    }
    f.end += static_cast<std::size_t>(n);
    f.read += static_cast<std::uint64_t>(n);
  }
}

// Back to the start for the run, which reads as many bytes as were checked.
bool Rewind(StatementFile& f) {
  f.checked = true;
  f.size = f.read;
  f.read = 0;
  f.begin = f.end = 0;
  f.at_end = false;
  f.line_number = 0;
  return ::lseek(f.fd, static_cast<off_t>(f.start), SEEK_SET) == static_cast<off_t>(f.start);
}

}  // namespace

StatementFile::~StatementFile() {
  if (fd >= 0) ::close(fd);
}

namespace {

// Sets the file up to be streamed: the list of `length` bytes from `start`
// in fd is read once to check every line before anything runs (and, when
// `plain_only`, that it is ASCII and needs no decoding). False, fd closed,
// when it is to be read whole instead.
bool StartStreaming(StatementFile* file, int fd, std::uint64_t start, std::uint64_t length,
                    bool plain_only) {
  file->fd = fd;
  file->start = start;
  file->size = length;
  file->buffer = std::make_unique<char[]>(StatementFile::kBlock);
  std::string_view line;
  bool plain = true;
  LineResult result = LineResult::kLine;
  if (::lseek(fd, static_cast<off_t>(start), SEEK_SET) != static_cast<off_t>(start)) {
    result = LineResult::kReadError;
  }
  while (result == LineResult::kLine && plain) {
    result = NextLine(*file, &line);
    if (result == LineResult::kLine && plain_only) plain = blocks::IsAscii(line);
  }
  if (plain && result == LineResult::kEnd && Rewind(*file)) return true;
  ::close(fd);
  file->fd = -1;
  file->buffer.reset();
  return false;
}

}  // namespace

bool OpenStatementFile(const std::string& path, StatementFile* file, std::string* error) {
  file->path = path;
  const int fd = path == kStandardInput ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // Small lists, and whatever cannot be read twice (a pipe), are read
  // whole, as are lists that hold other than ASCII (they need decoding) and
  // lists with an error to report (the whole reading names it).
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size <= static_cast<off_t>(StatementFile::kBlock)) {
    if (fd >= 0) ::close(fd);
  } else if (StartStreaming(file, fd, 0, UINT64_MAX, true)) {
    return true;
  }
  file->whole = true;
  return LoadStatementList(path, &file->list, error);
}

bool OpenAttachedStatements(const std::string& path, StatementFile* file, std::string* error) {
  file->path = path;
  int fd = -1;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  if (!LocateAttachedList(path, &fd, &offset, &length, error)) return false;
  // A built program's list is stored as the program reads it: no decoding.
  if (length <= StatementFile::kBlock) {
    ::close(fd);
  } else if (StartStreaming(file, fd, offset, length, false)) {
    return true;
  }
  file->whole = true;
  return ReadAttachedList(path, &file->list, error);
}

void RunStatementFile(StatementFile& file) {
  if (file.whole) {
    RunStatementList(file.list);
    return;
  }
  StartStatementList();
  std::string_view line;
  for (std::size_t i = 0;; ++i) {
    const LineResult result = NextLine(file, &line);
    if (result == LineResult::kEnd) return;
    if (result != LineResult::kLine) {
      // The file was checked before the run: it changed or failed since.
      // A line too long has been counted; otherwise the next one is missing.
      const int number = file.line_number + (result == LineResult::kTooLong ? 0 : 1);
      std::string message = file.path + ":" + std::to_string(number) + ": ";
      if (result == LineResult::kTooLong) {
        message += "statement longer than 255 characters (changed while it ran)";
      } else if (result == LineResult::kShorter) {
        message += "the list became shorter while it ran";
      } else {
        message += std::string("cannot read: ") + std::strerror(errno);
      }
      dos::TerminateWithMessage(message, 1);
    }
    // A script's "#!" line is no statement (see ReadStatementText).
    if (i == 0 && IsInterpreterLine(line)) line = {};
    State().statement_index = i;
    State().statement_line.Assign(line);
    ExecuteStatement(State().statement_line);
  }
}

}  // namespace vorna::runtime
