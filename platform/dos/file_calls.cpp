// The system's file calls, and their replacement in tests.
#include "platform/dos/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace vorna::dos {
namespace {

int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

FileCalls& Current() {
  static FileCalls calls{&SystemOpen, &::read, &::write, &::close};
  return calls;
}

}  // namespace

const FileCalls& Files() { return Current(); }

ScopedFileCalls::ScopedFileCalls(const FileCalls& calls) : saved_(Current()) { Current() = calls; }
ScopedFileCalls::~ScopedFileCalls() { Current() = saved_; }

}  // namespace vorna::dos
