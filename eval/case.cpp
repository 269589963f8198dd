// Case helpers; only "a"-"z" and "A"-"Z" ever change.
#include "eval/case.h"

namespace vorna::eval {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Text255 UpperCaseOutsideQuotes(const Text255& t) {
  Text255 out = t;
  bool quoted = false;
  for (int i = 0; i < out.size(); ++i) {
    char& c = out.chars[i];
    if (c == '"') quoted = !quoted;
    if (!quoted) c = Upper(c);
  }
  return out;
}

Text255 LowerCaseText(const Text255& t) {
  Text255 out = t;
  for (int i = 1; i <= out.size(); ++i) out.Set(i, Lower(out.At(i)));
  return out;
}

}  // namespace vorna::eval
