// Test support: waiting for something that another process or thread does.
#pragma once

#include <chrono>
#include <thread>

namespace vorna::testing {

// Polls `condition` every step_ms until it holds (true) or timeout_ms has
// passed (false). The condition is tried once more after the last sleep, so
// a slow machine never fails a wait that ended in time.
template <typename Condition>
bool WaitUntil(Condition condition, int timeout_ms = 5000, int step_ms = 5) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
}

}  // namespace vorna::testing
