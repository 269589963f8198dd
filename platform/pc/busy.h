// The operating system's busy byte: non-zero while a program is inside a DOS
// service (file work, console input), so that a resident program knows when
// it must not call one itself.
#pragma once

#include "platform/pc/machine.h"

namespace vorna::pc {

// Marks the program as inside a DOS service while alive. Nested scopes count.
class BusyScope {
 public:
  BusyScope() { __atomic_add_fetch(Pointer(kBusyByte), 1, __ATOMIC_ACQ_REL); }
  ~BusyScope() { __atomic_sub_fetch(Pointer(kBusyByte), 1, __ATOMIC_ACQ_REL); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace vorna::pc
