// Case helpers; only "a"-"z" and "A"-"Z" ever change.
#include "eval/case.h"

#include <cstdint>
#include <cstring>

namespace vorna::eval {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Upper-cases "a"-"z" in p[0, n), eight characters at a time: the bytes
// that are lower-case letters get a mask bit 0x80, shifted to the case bit
// 0x20. Bytes from 0x80 up are never letters and stay as they are.
void UpperCaseRun(char* p, int n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x80 * kOnes;
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, p + k, 8);
    const std::uint64_t low7 = x & ~kHigh;
    const std::uint64_t from_a = low7 + (0x80 - 'a') * kOnes;      // high bit: >= 'a'
    const std::uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: > 'z'
    const std::uint64_t letters = from_a & ~past_z & ~x & kHigh;
    x ^= letters >> 2;
    std::memcpy(p + k, &x, 8);
  }
  for (; k < n; ++k) {
    const char c = p[k];
    if (c >= 'a' && c <= 'z') p[k] = static_cast<char>(c - 'a' + 'A');
  }
}

}  // namespace

Text255 UpperCaseOutsideQuotes(const Text255& t) {
  Text255 out;
  out.Assign(t.view());
  // Statements are case-folded at every step and are mostly upper case
  // already: the runs between quotes are found with memchr and folded in
  // blocks.
  char* const p = out.chars;
  const int n = out.size();
  int i = 0;
  while (i < n) {
    const auto* quote =
        static_cast<const char*>(std::memchr(p + i, '"', static_cast<std::size_t>(n - i)));
    const int end = quote == nullptr ? n : static_cast<int>(quote - p);
    UpperCaseRun(p + i, end - i);
    if (quote == nullptr) break;
    const auto* closing = static_cast<const char*>(
        std::memchr(p + end + 1, '"', static_cast<std::size_t>(n - end - 1)));
    if (closing == nullptr) break;
    i = static_cast<int>(closing - p) + 1;
  }
  return out;
}

Text255 LowerCaseText(const Text255& t) {
  Text255 out = t;
  for (int i = 1; i <= out.size(); ++i) out.Set(i, Lower(out.At(i)));
  return out;
}

}  // namespace vorna::eval
