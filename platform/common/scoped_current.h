// A layer's current state swapped for a scope: each layer reaches its state
// through one pointer (`detail::g_...`), and a test or a second program in
// one process points it at another instance for a while.
#pragma once

namespace vorna {

// Points `current` at `replacement` until the scope ends, then back at what
// it pointed to before. Changes a process-wide pointer: install it while no
// other thread uses that layer.
template <typename State, State*& current>
class ScopedCurrent {
 public:
  explicit ScopedCurrent(State& replacement) : previous_(current) { current = &replacement; }
  ~ScopedCurrent() { current = previous_; }
  ScopedCurrent(const ScopedCurrent&) = delete;
  ScopedCurrent& operator=(const ScopedCurrent&) = delete;

 private:
  State* previous_;
};

}  // namespace vorna
