// Counted texts of a fixed capacity: the system's only string type.
//
// Text255 and Text22 are plain values (a length and the characters) so that
// the evaluator and the statement runtime never allocate. Every operation
// follows the same rules: positions count from 1, a search yields the first
// occurrence or 0, a copy starting before position 1 starts at 1 without
// shortening the count, a copy starting past the end is empty, deleting 0 or
// fewer characters does nothing, and any result longer than the capacity is
// cut at the capacity.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace vorna {

// Copies n characters, source and destination possibly overlapping, with
// every load before any store. Texts are mostly short (words, numbers):
// up to 32 characters need no library call. (GCC cannot see that a caller's
// length fits its buffer on every branch and would warn about the others.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
inline void MoveChars(char* dst, const char* src, std::size_t n) {
  if (n > 32) {
    std::memmove(dst, src, n);
  } else if (n > 16) {
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + 8, 8);
    std::memcpy(&c, src + n - 16, 8);
    std::memcpy(&d, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + 8, &b, 8);
    std::memcpy(dst + n - 16, &c, 8);
    std::memcpy(dst + n - 8, &d, 8);
  } else if (n >= 8) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n > 0) {
    const char a = src[0], b = src[n / 2], c = src[n - 1];
    dst[0] = a;
    dst[n / 2] = b;
    dst[n - 1] = c;
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template <std::size_t Capacity>
struct CountedText {
  static_assert(Capacity <= 255, "the length must fit in one byte");
  static constexpr int kCapacity = static_cast<int>(Capacity);

  std::uint8_t length = 0;
  // Only the first `length` characters are ever read: the rest is left
  // unset, as zero-filling 255 bytes at every construction (words, copies,
  // results) was a noticeable share of each statement.
  char chars[Capacity];

  // Filled only when evaluated at compile time, so that tables of texts
  // (the runtime's variable store) can be constant-initialised and cost
  // nothing when a program starts.
  constexpr CountedText() {
    if (std::is_constant_evaluated()) std::fill_n(chars, Capacity, '\0');
  }
  // Copies take the characters in use only, not the whole capacity: texts
  // are copied at every step and are mostly short.
  constexpr CountedText(const CountedText& other) : length(other.length) { CopyChars(other); }
  constexpr CountedText& operator=(const CountedText& other) {
    length = other.length;
    CopyChars(other);
    return *this;
  }
  constexpr CountedText(std::string_view s) : CountedText() { Assign(s); }    // NOLINT: implicit
  constexpr CountedText(const char* s) : CountedText(std::string_view(s)) {}  // NOLINT
  template <std::size_t Other>
  constexpr explicit CountedText(const CountedText<Other>& t) : CountedText() {
    Assign(t.view());
  }

  [[nodiscard]] constexpr int size() const { return length; }
  [[nodiscard]] constexpr bool empty() const { return length == 0; }
  [[nodiscard]] constexpr std::string_view view() const { return {chars, length}; }
  [[nodiscard]] std::string str() const { return std::string(view()); }

  // Character at a 1-based position; 0 outside the text, so scans that step
  // past the end see "no character" and no test succeeds there.
  [[nodiscard]] constexpr char At(int pos) const {
    return (pos >= 1 && pos <= length) ? chars[pos - 1] : '\0';
  }
  constexpr void Set(int pos, char c) {
    if (pos >= 1 && pos <= length) chars[pos - 1] = c;
  }

  constexpr void Assign(std::string_view s) {
    length = static_cast<std::uint8_t>(std::min<std::size_t>(s.size(), Capacity));
    if (std::is_constant_evaluated()) {
      for (int i = 0; i < length; ++i) chars[i] = s[static_cast<std::size_t>(i)];
    } else {
      MoveChars(chars, s.data(), length);  // s may lie inside this text
    }
  }
  constexpr void Clear() { length = 0; }
  constexpr void CopyChars(const CountedText& other) {
    if (std::is_constant_evaluated()) {
      // At compile time every character must be set for the value to be a
      // constant: the tail is filled too.
      for (int i = 0; i < kCapacity; ++i) chars[i] = i < length ? other.chars[i] : '\0';
    } else if (this != &other) {
      MoveChars(chars, other.chars, length);
    }
  }

  constexpr CountedText& Append(char c) {
    if (length < Capacity) chars[length++] = c;
    return *this;
  }
  constexpr CountedText& Append(std::string_view s) {
    const std::size_t n = std::min<std::size_t>(s.size(), Capacity - length);
    if (std::is_constant_evaluated()) {
      for (std::size_t i = 0; i < n; ++i) chars[length + i] = s[i];
    } else {
      MoveChars(chars + length, s.data(), n);  // s may lie inside this text
    }
    length = static_cast<std::uint8_t>(length + n);
    return *this;
  }
  template <std::size_t Other>
  constexpr CountedText& Append(const CountedText<Other>& t) {
    return Append(t.view());
  }
  constexpr CountedText& operator+=(std::string_view s) { return Append(s); }
  constexpr CountedText& operator+=(char c) { return Append(c); }

  // 1-based position of the first occurrence of needle at or after `from`, or 0.
  [[nodiscard]] constexpr int Find(std::string_view needle, int from = 1) const {
    if (from < 1) from = 1;
    if (needle.empty()) return 0;
    const std::string_view hay = view();
    if (static_cast<std::size_t>(from - 1) > hay.size()) return 0;
    const std::size_t at = hay.find(needle, static_cast<std::size_t>(from - 1));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
  }
  [[nodiscard]] constexpr int Find(char c, int from = 1) const {
    return Find(std::string_view(&c, 1), from);
  }
  [[nodiscard]] constexpr bool Contains(std::string_view needle) const { return Find(needle) != 0; }
  [[nodiscard]] constexpr bool Contains(char c) const { return Find(c) != 0; }

  // Copy of `count` characters from 1-based `start` (the usual copy rules).
  [[nodiscard]] constexpr CountedText Copy(int start, int count) const {
    CountedText out;
    if (start < 1) start = 1;
    if (start > length || count <= 0) return out;
    const int n = std::min(count, length - start + 1);
    out.Assign(std::string_view(chars + start - 1, static_cast<std::size_t>(n)));
    return out;
  }
  // Everything from 1-based `start` to the end.
  [[nodiscard]] constexpr CountedText From(int start) const { return Copy(start, kCapacity); }

  constexpr void Delete(int start, int count) {
    if (count <= 0 || start < 1 || start > length) return;
    const int n = std::min(count, length - start + 1);
    if (std::is_constant_evaluated()) {
      for (int i = start - 1; i + n < length; ++i) chars[i] = chars[i + n];
    } else {
      std::memmove(chars + start - 1, chars + start - 1 + n,
                   static_cast<std::size_t>(length - (start - 1) - n));
    }
    length = static_cast<std::uint8_t>(length - n);
  }

  // Inserts s before 1-based position `pos` (pos = size()+1 appends); the
  // result is cut at the capacity.
  constexpr void Insert(std::string_view s, int pos) {
    if (pos < 1) pos = 1;
    if (pos > length + 1) pos = length + 1;
    if (!std::is_constant_evaluated()) {
      const int head = pos - 1;
      const int added = static_cast<int>(std::min<std::size_t>(s.size(), Capacity - head));
      const int tail = std::min(length - head, kCapacity - head - added);
      char copy[Capacity];
      if (s.data() < chars + Capacity && chars < s.data() + s.size()) {
        std::memcpy(copy, s.data(), static_cast<std::size_t>(added));  // s lies in this text
        s = std::string_view(copy, static_cast<std::size_t>(added));
      }
      if (tail > 0)
        std::memmove(chars + head + added, chars + head, static_cast<std::size_t>(tail));
      if (added > 0) std::memcpy(chars + head, s.data(), static_cast<std::size_t>(added));
      length = static_cast<std::uint8_t>(head + added + std::max(tail, 0));
      return;
    }
    char buf[Capacity];
    int n = 0;
    for (int i = 0; i < pos - 1 && n < kCapacity; ++i) buf[n++] = chars[i];
    for (std::size_t i = 0; i < s.size() && n < kCapacity; ++i) buf[n++] = s[i];
    for (int i = pos - 1; i < length && n < kCapacity; ++i) buf[n++] = chars[i];
    for (int i = 0; i < n; ++i) chars[i] = buf[i];
    length = static_cast<std::uint8_t>(n);
  }

  friend constexpr bool operator==(const CountedText& a, const CountedText& b) {
    return a.view() == b.view();
  }
  friend constexpr bool operator==(const CountedText& a, std::string_view b) {
    return a.view() == b;
  }
  friend constexpr bool operator==(const CountedText& a, const char* b) {
    return a.view() == std::string_view(b);
  }
};

using Text255 = CountedText<255>;
using Text22 = CountedText<22>;

}  // namespace vorna
