// The operating system's busy byte: non-zero while a program is inside a DOS
// service (file work, console input), so that a resident program knows when
// it must not call one itself.
#pragma once

#include "platform/pc/machine.h"

namespace vorna::pc {

// Marks the program as inside a DOS service while alive. Nested scopes count.
class BusyScope {
 public:
  // Each raise is recorded with this process as holder, so a waiter can take
  // back the share of a program that died inside a service.
  BusyScope() { RaiseBusy(); }
  ~BusyScope() { LowerBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace vorna::pc
