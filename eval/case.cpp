// Case helpers; only "a"-"z" and "A"-"Z" ever change.
#include "eval/case.h"

#include <cstdint>
#include <cstring>

#include "eval/build.h"
#include "platform/common/byte_blocks.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Upper-cases "a"-"z" in p[0, n), eight characters at a time.
void UpperCaseRun(char* p, int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t x = blocks::Load(p + k);
    x ^= blocks::LowerCaseLetters(x) >> 2;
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

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
