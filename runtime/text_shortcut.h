// What the text shortcut (runtime/text_shortcut.cpp) and SubstituteVariables
// (runtime/variables.cpp) ask of the variable store without rewriting
// anything: whether a stored name could be a given word.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"

namespace vorna::runtime {

// The bit of a name's shape in VariableStore::name_shapes: its first and
// last characters and its length (at most 22, as stored).
inline std::uint32_t ShapeBit(char first, char last, int length) {
  const std::uint32_t h = (static_cast<std::uint8_t>(first) * 0x9E3779B1u) ^
                          (static_cast<std::uint8_t>(last) * 0x85EBCA77u) ^
                          (static_cast<std::uint32_t>(length) * 0xC2B2AE3Du);
  return h >> (32 - 11);
}
static_assert(kNameShapeWords * 64 == 1 << 11);

inline bool ShapeStored(const VariableStore& v, char first, char last, int length) {
  const std::uint32_t bit = ShapeBit(first, last, length);
  return ((v.name_shapes[bit >> 6] >> (bit & 63)) & 1) != 0;
}

// True when every stored name is a plain word or an element name, so that
// every name that can match in a text is the name of one of its words (or
// of a word with its "[...]"; see AddNamedSlots).
inline bool EveryNameIndexed(const VariableStore& v) {
  std::uint64_t any = 0;
  for (const std::uint64_t w : v.unindexed_names) any |= w;
  return any == 0;
}

// False when no stored name is `word` (a maximal run of name characters of
// a text, not empty), cut at 22 characters as names are stored: then no
// stored name matches there. True may be a name of the same shape (first
// and last character, length) that is not stored.
inline bool MayBeStoredName(const VariableStore& v, const char* word, int size) {
  const int length = std::min(size, Text22::kCapacity);
  return ShapeStored(v, word[0], word[length - 1], length);
}

}  // namespace vorna::runtime
