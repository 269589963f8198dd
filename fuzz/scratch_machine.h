// The fuzz targets' machine: a fresh image at power-on in a temporary
// directory of its own, made once per process; and a helper they share.
#pragma once

#include <stdlib.h>

#include <string>
#include <string_view>

#include "platform/pc/machine.h"

namespace vorna::fuzzing {

// Makes /dev/shm/vorna-fuzz-<name>-XXXXXX with a machine image in it (in
// memory: the image is a shared file mapping, and on a disk every input
// would be written back), points
// VORNA_MACHINE there and attaches it at power-on; returns the directory.
// Any failure stops the target: without its machine it would find nothing.
inline std::string MakeScratchMachine(const char* name) {
  std::string tmpl = std::string("/dev/shm/vorna-fuzz-") + name + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) __builtin_trap();
  const std::string image = tmpl + "/machine.img";
  setenv("VORNA_MACHINE", image.c_str(), 1);
  std::string error;
  if (!pc::Attach(image, &error)) __builtin_trap();
  pc::PowerOn();
  return tmpl;
}

// s with "a"-"z" upper-cased: the targets look for keywords as the
// executor would see them.
inline std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

}  // namespace vorna::fuzzing
