// The system calls the DOS file services make (open, read, write, close), in
// one table that tests replace to make them fail: interrupted calls, short
// transfers, read errors, a full disk.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace vorna::dos {

struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, std::size_t n);
  ssize_t (*write)(int fd, const void* data, std::size_t n);
  int (*close)(int fd);
};

// The calls in force: the system's, unless a test replaced them.
const FileCalls& Files();

// Replaces the calls while alive.
class ScopedFileCalls {
 public:
  explicit ScopedFileCalls(const FileCalls& calls);
  ~ScopedFileCalls();
  ScopedFileCalls(const ScopedFileCalls&) = delete;
  ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

 private:
  FileCalls saved_;
};

}  // namespace vorna::dos
