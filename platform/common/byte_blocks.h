// Tests on eight characters at a time, held in a 64-bit word (and on
// sixteen, held in a vector value, where the compiler has vectors): texts are
// scanned at every statement (case-folding, spacing marks, expression
// normalisation, the ASCII check of a statement list), and a word-wide test
// does the work of eight byte compares. A mask marks a byte by its high bit.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorna::blocks {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHigh = 0x80 * kOnes;
inline constexpr std::uint64_t kLow7 = 0x7F * kOnes;

inline std::uint64_t Load(const char* p) {
  std::uint64_t x = 0;
  std::memcpy(&x, p, 8);
  return x;
}

// Exactly the bytes of x equal to c (no carry runs from one byte into the next).
inline std::uint64_t BytesEqual(std::uint64_t x, char c) {
  const std::uint64_t v = x ^ (static_cast<std::uint8_t>(c) * kOnes);
  return ~(((v & kLow7) + kLow7) | v) & kHigh;
}

// The bytes of x that are "a"-"z"; bytes from 0x80 up are never letters.
// x ^ (mask >> 2) upper-cases them (the case bit is 0x20).
inline std::uint64_t LowerCaseLetters(std::uint64_t x) {
  const std::uint64_t low7 = x & kLow7;
  const std::uint64_t from_a = low7 + (0x80 - 'a') * kOnes;      // high bit: >= 'a'
  const std::uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: > 'z'
  return from_a & ~past_z & ~x & kHigh;
}

// How many bytes a mask marks: the marks summed into the top byte, with no
// popcount instruction (the build targets the baseline x86-64).
inline int CountMarked(std::uint64_t mask) { return static_cast<int>(((mask >> 7) * kOnes) >> 56); }

// The index (0-7) of the first byte a non-zero mask marks.
inline int FirstMarked(std::uint64_t mask) { return __builtin_ctzll(mask) / 8; }

// True when every character is below 0x80. Whole statement lists go
// through it, so it takes eight words a step.
inline bool IsAscii(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t seen = 0;
  for (; i + 64 <= text.size(); i += 64) {
    const char* const p = text.data() + i;
    seen |= (Load(p) | Load(p + 8)) | (Load(p + 16) | Load(p + 24)) |
            ((Load(p + 32) | Load(p + 40)) | (Load(p + 48) | Load(p + 56)));
  }
  for (; i + 8 <= text.size(); i += 8) seen |= Load(text.data() + i);
  for (; i < text.size(); ++i) seen |= static_cast<unsigned char>(text[i]);
  return (seen & kHigh) == 0;
}

// Sixteen characters as one vector value; a compare gives 0xFF in each
// byte where it holds.
using Chars16 = std::uint8_t __attribute__((vector_size(16)));
using SignedChars16 = std::int8_t __attribute__((vector_size(16)));

// The bytes a compare marked, byte i to bit i.
template <typename Mask>
inline unsigned MarkedBits(Mask m) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(m)));
#else
  const auto halves = std::bit_cast<std::array<std::uint64_t, 2> >(m);
  return static_cast<unsigned>(((halves[0] >> 7 & kOnes) * 0x0102040810204080u) >> 56) |
         static_cast<unsigned>(((halves[1] >> 7 & kOnes) * 0x0102040810204080u) >> 56) << 8;
#endif
}

// Sixteen characters from p; the buffer must hold all sixteen.
inline Chars16 Load16(const char* p) {
  Chars16 x;
  std::memcpy(&x, p, 16);
  return x;
}

}  // namespace vorna::blocks
