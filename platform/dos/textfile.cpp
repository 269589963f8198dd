// DOS text files: name mapping, 128-byte buffered reading and writing, and
// the line and number readers of the run-time library.
#include "platform/dos/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_calls.h"

namespace vorna::dos {
namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;

int ErrnoToIo(int e, int fallback) {
  switch (e) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    default:
      return fallback;
  }
}

bool IsDeviceName(std::string_view name, std::string_view device) {
  return name.size() == device.size() && strncasecmp(name.data(), device.data(), name.size()) == 0;
}

// Looks `part` up in `dir` ignoring case; exact spelling first.
bool FindCaseBlind(const std::string& dir, const std::string& part, std::string* found) {
  struct stat st {};
  const std::string exact = dir + part;
  if (lstat(exact.c_str(), &st) == 0) {
    *found = part;
    return true;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, part.c_str()) == 0) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

// Reads the next buffer; false at the end of the file and after a read
// error. Out of line: most calls of Fill find bytes in the buffer.
[[gnu::noinline]] bool Refill(TextFile& f) {
  if (f.fd < 0) return false;
  ssize_t n;
  do {
    n = Files().read(f.fd, f.buffer, sizeof f.buffer);
  } while (n < 0 && errno == EINTR);
  f.buffer_pos = 0;
  f.buffer_end = n > 0 ? static_cast<int>(n) : 0;
  if (n < 0) f.read_error = true;
  return f.buffer_end > 0;
}

// Fills the buffer; returns false at the end of the file (or Ctrl-Z) and
// after a read error, which the readers then report (100).
inline bool Fill(TextFile& f) {
  if (f.at_eof_marker || f.read_error) return false;
  return f.buffer_pos < f.buffer_end || Refill(f);
}

// The next character without taking it; -1 at the end of the file.
int PeekChar(TextFile& f) {
  if (!Fill(f)) return -1;
  const std::uint8_t c = f.buffer[f.buffer_pos];
  if (c == kCtrlZ) {
    f.at_eof_marker = true;
    return -1;
  }
  return c;
}

// The readers below go over the buffer's bytes themselves, as PeekChar
// would one at a time: a Ctrl-Z they stop at ends the file.
void SkipLine(TextFile& f) {
  while (Fill(f)) {
    const std::uint8_t* p = f.buffer + f.buffer_pos;
    const std::uint8_t* const end = f.buffer + f.buffer_end;
    while (p < end && *p != '\r' && *p != kCtrlZ) ++p;
    f.buffer_pos = static_cast<int>(p - f.buffer);
    if (p == end) continue;
    if (*p == kCtrlZ) {
      f.at_eof_marker = true;
      return;
    }
    ++f.buffer_pos;
    if (PeekChar(f) == '\n') ++f.buffer_pos;
    return;
  }
}

// A number as the reader takes it: only its first 64 characters count.
struct NumberRun {
  char text[64];
  int size = 0;
  [[nodiscard]] std::string_view view() const { return {text, static_cast<std::size_t>(size)}; }
};

// Skips 00h-20h, then takes the run above 20h.
void ReadRun(TextFile& f, NumberRun* run) {
  for (;;) {
    if (!Fill(f)) return;
    const std::uint8_t* p = f.buffer + f.buffer_pos;
    const std::uint8_t* const end = f.buffer + f.buffer_end;
    while (p < end && *p <= 0x20 && *p != kCtrlZ) ++p;
    f.buffer_pos = static_cast<int>(p - f.buffer);
    if (p == end) continue;
    if (*p == kCtrlZ) {
      f.at_eof_marker = true;
      return;
    }
    break;
  }
  for (;;) {
    const std::uint8_t* p = f.buffer + f.buffer_pos;
    const std::uint8_t* const end = f.buffer + f.buffer_end;
    while (p < end && 0x20 < *p) {
      if (run->size < static_cast<int>(sizeof run->text)) {
        run->text[run->size++] = static_cast<char>(*p);
      }
      ++p;
    }
    f.buffer_pos = static_cast<int>(p - f.buffer);
    if (p < end) {
      if (*p == kCtrlZ) f.at_eof_marker = true;
      return;
    }
    if (!Fill(f)) return;
  }
}

// The console as a file (the empty name, CON): lines typed on the keyboard.
struct ConsoleLine {
  Text255 text;
  int pos = 1;
  bool valid = false;
};
ConsoleLine& ConsoleInput() {
  static ConsoleLine line;
  return line;
}

int WriteOut(TextFile& f, const std::uint8_t* data, int n) {
  while (n > 0) {
    const ssize_t w = Files().write(f.fd, data, static_cast<std::size_t>(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return kDiskWriteError;  // a failure, or no progress (a full disk)
    data += w;
    n -= static_cast<int>(w);
  }
  return kIoOk;
}

bool ValidReal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// Digits alone, a sign before them or not, as hand-written data mostly
// are: up to 15 of them are a double exactly, the value the converter gives.
bool WholeNumber(std::string_view s, double* value) {
  const std::size_t first = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (s.size() == first || s.size() - first > 15) return false;
  std::int64_t n = 0;
  for (std::size_t i = first; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
  }
  *value = s[0] == '-' ? -static_cast<double>(n) : static_cast<double>(n);
  return true;
}

}  // namespace

bool ResolveName(std::string_view dos_name, bool for_create, char (&out)[4096]) {
  std::string name(dos_name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  std::string resolved = name.starts_with('/') ? "/" : "";
  std::size_t start = name.starts_with('/') ? 1 : 0;
  bool ok = true;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    const bool last = end == std::string::npos;
    if (last) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (!part.empty()) {
      std::string found;
      if (FindCaseBlind(resolved, part, &found)) {
        resolved += found;
      } else {
        resolved += part;
        if (!last) ok = false;  // a directory that is not there
      }
      if (!last) resolved += '/';
    }
    if (last) break;
    start = end + 1;
  }
  (void)for_create;
  std::snprintf(out, sizeof out, "%s", resolved.c_str());
  return ok;
}

void Assign(TextFile& f, std::string_view name) {
  if (f.mode != FileMode::kClosed && f.fd > 2) Files().close(f.fd);
  f = TextFile{};
  const std::size_t n = std::min<std::size_t>(name.size(), 79);
  std::memcpy(f.name, name.data(), n);
  f.name[n] = '\0';
}

namespace {
int Open(TextFile& f, bool output) {
  const std::string_view name(f.name);
  f.at_eof_marker = false;
  f.read_error = false;
  f.buffer_pos = f.buffer_end = 0;
  f.is_console = name.empty() || IsDeviceName(name, "CON");
  f.is_device = f.is_console || IsDeviceName(name, "NUL");
  if (f.is_console) {
    f.fd = -1;
    f.mode = output ? FileMode::kOutput : FileMode::kInput;
    return kIoOk;
  }
  if (IsDeviceName(name, "NUL")) {
    f.fd = Files().open("/dev/null", (output ? O_WRONLY : O_RDONLY) | O_CLOEXEC, 0);
    f.mode = output ? FileMode::kOutput : FileMode::kInput;
    return kIoOk;
  }
  char path[4096];
  if (!ResolveName(name, output, path)) return kPathNotFound;
  BusyScope busy;
  const int fd = output ? Files().open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                        : Files().open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return ErrnoToIo(errno, output ? kAccessDenied : kFileNotFound);
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    Files().close(fd);
    return kAccessDenied;
  }
  f.is_device = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
  f.fd = fd;
  f.mode = output ? FileMode::kOutput : FileMode::kInput;
  return kIoOk;
}
}  // namespace

int Reset(TextFile& f) {
  if (f.mode != FileMode::kClosed) Close(f);
  return Open(f, false);
}

int Rewrite(TextFile& f) {
  if (f.mode != FileMode::kClosed) Close(f);
  return Open(f, true);
}

int Flush(TextFile& f) {
  if (f.mode != FileMode::kOutput) return f.mode == FileMode::kClosed ? kFileNotOpen : kIoOk;
  if (f.buffer_pos == 0) return kIoOk;
  BusyScope busy;
  const int result = WriteOut(f, f.buffer, f.buffer_pos);
  f.buffer_pos = 0;
  return result;
}

int Close(TextFile& f) {
  if (f.mode == FileMode::kClosed) return kFileNotOpen;
  const int result = Flush(f);
  if (f.fd >= 0) Files().close(f.fd);
  f.fd = -1;
  f.mode = FileMode::kClosed;
  return result;
}

bool Eof(TextFile& f) {
  if (f.is_console) return false;
  return PeekChar(f) < 0;
}

int ReadLine(TextFile& f, Text255* out, int field) {
  out->Clear();
  if (f.mode != FileMode::kInput) return f.mode == FileMode::kClosed ? kFileNotOpen : kAccessDenied;
  if (f.is_console) {
    Text255 line = console::ReadLine();
    console::WriteLine();  // the console device ends a typed line with a line end
    *out = line.Copy(1, field);
    return kIoOk;
  }
  BusyScope busy;
  // The buffer's bytes up to a CR or Ctrl-Z (SkipLine takes either) or the
  // field's end, appended a buffer at a time.
  while (out->size() < field && Fill(f)) {
    const std::uint8_t* const from = f.buffer + f.buffer_pos;
    const std::uint8_t* const end =
        from + std::min(f.buffer_end - f.buffer_pos, field - out->size());
    const std::uint8_t* p = from;
    while (p < end && *p != '\r' && *p != kCtrlZ) ++p;
    out->Append(
        std::string_view(reinterpret_cast<const char*>(from), static_cast<std::size_t>(p - from)));
    f.buffer_pos = static_cast<int>(p - f.buffer);
    if (p < end) break;
  }
  SkipLine(f);
  return f.read_error ? kDiskReadError : kIoOk;
}

namespace {
// The number run and the rest of its line when the buffer holds them with
// the byte after the line's CR: the run left in the buffer, the line taken.
// False, with nothing taken, where ReadRun and SkipLine would go past the
// buffer or meet a Ctrl-Z; they then read it.
bool TakeNumberLineInBuffer(TextFile& f, std::string_view* run) {
  if (f.at_eof_marker || f.read_error) return false;
  const std::uint8_t* p = f.buffer + f.buffer_pos;
  const std::uint8_t* const end = f.buffer + f.buffer_end;
  while (p < end && *p <= 0x20 && *p != kCtrlZ) ++p;
  if (p == end || *p == kCtrlZ) return false;
  const std::uint8_t* const first = p;
  while (p < end && 0x20 < *p) ++p;
  const auto length = std::min<std::size_t>(static_cast<std::size_t>(p - first), 64);
  while (p < end && *p != '\r' && *p != kCtrlZ) ++p;
  // PeekChar's look behind the CR would mark a Ctrl-Z there as the end.
  if (end - p < 2 || *p == kCtrlZ || p[1] == kCtrlZ) return false;
  *run = std::string_view(reinterpret_cast<const char*>(first), length);
  f.buffer_pos = static_cast<int>(p + 1 - f.buffer) + (p[1] == '\n' ? 1 : 0);
  return true;
}

void ReadNumberText(TextFile& f, NumberRun* run) {
  if (f.is_console) {
    auto& in = ConsoleInput();
    // Numbers typed on the keyboard: one line each.
    in.text = console::ReadLine();
    console::WriteLine();
    std::string_view s = in.text.view();
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return;
    s.remove_prefix(b);
    s = s.substr(0, std::min<std::size_t>(s.find_first_of(" \t"), sizeof run->text));
    std::memcpy(run->text, s.data(), s.size());
    run->size = static_cast<int>(s.size());
    return;
  }
  BusyScope busy;
  ReadRun(f, run);
  SkipLine(f);
}

// The run of a number's line: from the buffer where it lies there whole,
// else read into `number`.
std::string_view ReadNumberLine(TextFile& f, NumberRun* number) {
  if (f.is_console) {
    ReadNumberText(f, number);
    return number->view();
  }
  BusyScope busy;
  std::string_view run;
  if (TakeNumberLineInBuffer(f, &run)) return run;
  ReadRun(f, number);
  SkipLine(f);
  return number->view();
}
}  // namespace

int ReadInteger(TextFile& f, std::int32_t* out) {
  *out = 0;
  if (f.mode != FileMode::kInput) return f.mode == FileMode::kClosed ? kFileNotOpen : kAccessDenied;
  NumberRun number;
  ReadNumberText(f, &number);
  if (f.read_error) return kDiskReadError;
  const std::string_view run = number.view();
  if (run.empty()) return kIoOk;  // end of file: 0
  std::size_t i = 0;
  bool negative = false;
  if (run[i] == '+' || run[i] == '-') negative = run[i++] == '-';
  long long value = 0;
  const bool hex = i < run.size() && run[i] == '$';
  if (hex) ++i;
  if (i == run.size()) return kInvalidNumericFormat;
  for (; i < run.size(); ++i) {
    const char c = run[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return kInvalidNumericFormat;
    }
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0xFFFFFFFFLL) return kInvalidNumericFormat;
  }
  if (negative) value = -value;
  if (!hex && (value > 2147483647LL || value < -2147483648LL)) return kInvalidNumericFormat;
  *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return kIoOk;
}

int ReadReal(TextFile& f, double* out) {
  *out = 0;
  if (f.mode != FileMode::kInput) return f.mode == FileMode::kClosed ? kFileNotOpen : kAccessDenied;
  NumberRun number;
  const std::string_view run = ReadNumberLine(f, &number);
  if (f.read_error) return kDiskReadError;
  double v = 0;
  if (!WholeNumber(run, &v)) {
    if (run.empty() || !ValidReal(run)) return kIoOk;
    // The correctly rounded double, as strtod gives it. from_chars takes no
    // "+" before the number, and gives no value beyond the double's range,
    // where strtod gave an infinity or less than 2.9e-39: both read as 0.
    const char* const first = run.data() + (run.front() == '+' ? 1 : 0);
    if (std::from_chars(first, run.data() + run.size(), v).ec != std::errc()) return kIoOk;
    if (!std::isfinite(v) || std::fabs(v) > 1.7e38) return kIoOk;
  }
  *out = std::fabs(v) < 2.9e-39 ? 0.0 : v;
  return kIoOk;
}

int Write(TextFile& f, std::string_view text) {
  if (f.mode != FileMode::kOutput)
    return f.mode == FileMode::kClosed ? kFileNotOpen : kAccessDenied;
  if (f.is_console) {
    console::Write(text);
    return kIoOk;
  }
  // As much as fits at a time; a full buffer is written out when more
  // follows.
  while (!text.empty()) {
    if (f.buffer_pos == static_cast<int>(sizeof f.buffer)) {
      if (const int e = Flush(f); e != kIoOk) return e;
    }
    const std::size_t n =
        std::min(text.size(), sizeof f.buffer - static_cast<std::size_t>(f.buffer_pos));
    std::memcpy(f.buffer + f.buffer_pos, text.data(), n);
    f.buffer_pos += static_cast<int>(n);
    text.remove_prefix(n);
  }
  return f.is_device ? Flush(f) : kIoOk;
}

int WriteLineEnd(TextFile& f) {
  if (f.is_console && f.mode == FileMode::kOutput) {
    console::WriteLine();
    return kIoOk;
  }
  // Room for both bytes in a file's buffer: stored as Write would store them.
  if (f.mode == FileMode::kOutput && !f.is_device &&
      f.buffer_pos <= static_cast<int>(sizeof f.buffer) - 2) {
    f.buffer[f.buffer_pos++] = '\r';
    f.buffer[f.buffer_pos++] = '\n';
    return kIoOk;
  }
  return Write(f, "\r\n");
}

int WriteLine(TextFile& f, std::string_view text) {
  // A file's line that fits beside what the buffer holds: neither call
  // would flush, so the bytes go in at once.
  if (f.mode == FileMode::kOutput && !f.is_device && !f.is_console &&
      text.size() + 2 <= sizeof f.buffer - static_cast<std::size_t>(f.buffer_pos)) {
    std::uint8_t* const to = f.buffer + f.buffer_pos;
    const std::size_t n = text.size();
    if (n >= 8 && n <= 16) {
      // Short lines (a stored number form is 17 bytes) in two overlapping
      // copies of a fixed size, without a library call.
      std::memcpy(to, text.data(), 8);
      std::memcpy(to + n - 8, text.data() + n - 8, 8);
    } else if (n > 16 && n <= 32) {
      std::memcpy(to, text.data(), 16);
      std::memcpy(to + n - 16, text.data() + n - 16, 16);
    } else {
      std::memcpy(to, text.data(), n);
    }
    to[text.size()] = '\r';
    to[text.size() + 1] = '\n';
    f.buffer_pos += static_cast<int>(text.size()) + 2;
    return kIoOk;
  }
  const int written = Write(f, text);
  const int ended = WriteLineEnd(f);
  return written != kIoOk ? written : ended;
}

}  // namespace vorna::dos
