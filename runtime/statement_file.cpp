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
#include <memory>

#include "platform/common/byte_blocks.h"
#include "platform/dos/halt.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

// A line longer than this (its CR included) is too long for a statement.
constexpr std::size_t kLongestLine = Text255::kCapacity + 1;

enum class LineResult { kLine, kEnd, kReadError, kTooLong, kShorter };

// Reads into buffer[at, at + want), retrying when interrupted.
ssize_t ReadInto(int fd, char* at, std::size_t want) {
  for (;;) {
    const ssize_t n = want == 0 ? 0 : ::read(fd, at, want);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The bytes to ask for next: never past the list's length (the checked
// length once checked; a built program's list ends at its trailer).
std::size_t Want(const StatementFile& f) {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(StatementFile::kBlock - f.end, f.size - f.read));
}

// NextLine when the block holds no line end: the start of the line is
// kept, the rest of the block read behind it. Out of line, so that the
// common case stays small.
[[gnu::noinline]] LineResult NextLineAcrossBlocks(StatementFile& f, std::string_view* line) {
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
    std::memmove(buffer, from, f.end - f.begin);
    f.end -= f.begin;
    f.begin = 0;
    const ssize_t n = ReadInto(f.fd, buffer + f.end, Want(f));
    if (n < 0) return LineResult::kReadError;
    if (n == 0) {
      if (f.checked && f.read < f.size) return LineResult::kShorter;
      f.at_end = true;
    }
    f.end += static_cast<std::size_t>(n);
    f.read += static_cast<std::uint64_t>(n);
  }
}

// The next line of the file, without its line end (LF or CR LF).
inline LineResult NextLine(StatementFile& f, std::string_view* line) {
  const char* const from = f.buffer.get() + f.begin;
  const auto* newline = static_cast<const char*>(std::memchr(from, '\n', f.end - f.begin));
  if (newline == nullptr) return NextLineAcrossBlocks(f, line);
  auto size = static_cast<std::size_t>(newline - from);
  f.begin += size + 1;
  ++f.line_number;
  if (size != 0 && from[size - 1] == '\r') --size;
  *line = std::string_view(from, size);
  return size > static_cast<std::size_t>(Text255::kCapacity) ? LineResult::kTooLong
                                                             : LineResult::kLine;
}

// The line checks of the first reading, over buffer[0, end) at once: true
// when no line there is longer than 255 characters, counting the line
// that runs to `end` only at the end of the list (`last`); otherwise *kept
// is where that unfinished line starts.
//
// A line is too long when the 257 bytes from its start hold no LF, or when
// the 257th is its LF and the 256th no CR. So from a line start the last LF
// among the next 256 bytes is found: every line up to it fits, and the
// search goes on behind it; a line of 256 bytes and its LF fits when the
// 256th is a CR. Most blocks take one short search per 256 bytes.
bool LinesFit(const char* buffer, std::size_t end, bool last, std::size_t* kept) {
  std::size_t at = 0;
  while (end - at > kLongestLine) {
    const void* const newline = ::memrchr(buffer + at, '\n', kLongestLine);
    if (newline != nullptr) {
      at = static_cast<std::size_t>(static_cast<const char*>(newline) - buffer) + 1;
    } else if (buffer[at + kLongestLine] == '\n' && buffer[at + kLongestLine - 1] == '\r') {
      at += kLongestLine + 1;
    } else {
      return false;
    }
  }
  // At most 256 bytes from `at`: only a last line of 256 bytes, with no
  // line end, can be too long.
  const auto* newline = static_cast<const char*>(::memrchr(buffer + at, '\n', end - at));
  if (last) return newline != nullptr || end - at < kLongestLine || buffer[end - 1] == '\r';
  *kept = newline != nullptr ? static_cast<std::size_t>(newline - buffer) + 1 : at;
  return true;
}

// The first reading: the whole list read once, a block at a time, each
// line checked and, when `plain_only`, each byte ASCII (it needs no
// decoding). False on a read error or a failed check.
bool CheckList(StatementFile& f, bool plain_only) {
  char* const buffer = f.buffer.get();
  f.end = 0;
  for (;;) {
    const ssize_t n = ReadInto(f.fd, buffer + f.end, Want(f));
    if (n < 0) return false;
    const auto got = static_cast<std::size_t>(n);
    f.read += got;
    if (plain_only && !blocks::IsAscii(std::string_view(buffer + f.end, got))) return false;
    // An unfinished line carried over at the start of the buffer is checked
    // again, now with what follows it.
    std::size_t kept = 0;
    if (!LinesFit(buffer, f.end + got, n == 0, &kept)) return false;
    if (n == 0) return true;
    f.end += got;
    std::memmove(buffer, buffer + kept, f.end - kept);
    f.end -= kept;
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
  // Left unset: only what was read into it is ever looked at.
  file->buffer = std::make_unique_for_overwrite<char[]>(StatementFile::kBlock);
  const bool checked =
      ::lseek(fd, static_cast<off_t>(start), SEEK_SET) == static_cast<off_t>(start) &&
      CheckList(*file, plain_only);
  if (checked && Rewind(*file)) return true;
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
