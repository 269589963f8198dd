// The mark every basrun-stub carries, so that `vorna build` starts only from
// a stub of this suite. It is kept here with every byte flipped: programs
// that only look for the mark (vorna, basrun) must not carry it themselves,
// or they would pass for stubs.
#pragma once

#include <array>
#include <cstddef>

namespace vorna::runtime {

template <std::size_t N>
constexpr std::array<char, N> FlipBytes(const std::array<char, N>& bytes) {
  std::array<char, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<char>(~bytes[i]);
  return out;
}

template <std::size_t N>
constexpr std::array<char, N - 1> FlipText(const char (&text)[N]) {
  std::array<char, N - 1> out{};
  for (std::size_t i = 0; i + 1 < N; ++i) out[i] = static_cast<char>(~text[i]);
  return out;
}

inline constexpr auto kStubMarkFlipped =
    FlipText("vorna basrun-stub 1: runs the statement list appended to this file");

}  // namespace vorna::runtime
