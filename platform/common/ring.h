// A fixed-size first-in, first-out queue of values kept in place (no
// allocation): the keyboard's queues and the bytes a terminal sent early.
#pragma once

#include <cstddef>

namespace vorna {

template <typename T, std::size_t N>
struct Ring {
  static_assert(N > 0);
  T items[N] = {};
  std::size_t head = 0;
  std::size_t count = 0;

  static constexpr std::size_t capacity() { return N; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  bool full() const { return count == N; }
  std::size_t room() const { return N - count; }
  // Adds v at the back; a full ring keeps what it has and returns false.
  bool Push(const T& v) {
    if (full()) return false;
    items[(head + count) % N] = v;
    ++count;
    return true;
  }
  // The oldest value; the ring must not be empty.
  const T& Front() const { return items[head]; }
  // Takes the oldest value out; the ring must not be empty.
  T Pop() {
    const T v = items[head];
    head = (head + 1) % N;
    --count;
    return v;
  }
  void Clear() {
    head = 0;
    count = 0;
  }
};

}  // namespace vorna
