// Case helpers; only "a"-"z" and "A"-"Z" ever change.
#include "eval/case.h"

namespace vorna::eval {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Text255 UpperCaseOutsideQuotes(const Text255& t) {
  Text255 out = t;
  if (out.empty()) return out;
  bool quoted = out.At(1) == '"';
  out.Set(1, Upper(out.At(1)));
  for (int i = 2; i <= out.size(); ++i) {
    if (out.At(i) == '"') quoted = !quoted;
    if (!quoted) out.Set(i, Upper(out.At(i)));
  }
  return out;
}

Text255 LowerCaseText(const Text255& t) {
  Text255 out = t;
  for (int i = 1; i <= out.size(); ++i) out.Set(i, Lower(out.At(i)));
  return out;
}

}  // namespace vorna::eval
