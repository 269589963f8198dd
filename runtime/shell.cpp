// SHELL: the rest of the statement, rebuilt from its words and rewritten
// with the variables, run by the command processor.
//
// The command processor is a Unix shell, which would expand `...`, $(...)
// and the like inside double quotes, and would take a value's ";" or "|" as
// its own. So the command line passes every double-quoted run as one
// single-quoted word, and every character that came from a variable's text
// value as a literal: what a program read from a file or the keyboard never
// runs a command.
#include <array>
#include <string>

#include "platform/dos/dos.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

// A DOS command tail holds 126 characters, of which "/C " takes three.
constexpr int kCommandLimit = 126 - 3;

void AppendSingleQuoted(std::string* out, char c) {
  if (c == '\'') {
    *out += "'\\''";
  } else {
    *out += c;
  }
}

// Characters that SubstituteVariables looks at to tell names apart; they
// stay themselves in the marked rewrite so that both rewrites match alike.
bool KeptInMarking(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
         c == '_' || c == '[' || c == ']';
}

// A byte that the command text does not hold, to mark characters of text
// values; 0 when there is none.
char UnusedByte(const Text255& text) {
  std::array<bool, 256> used{};
  for (char c : text.view()) used[static_cast<std::uint8_t>(c)] = true;
  for (int b = 1; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    if (!used[static_cast<std::size_t>(b)] && !KeptInMarking(c) && c != '"' && c != '\'') return c;
  }
  return 0;
}

// The command rewritten with every text value's other characters replaced
// by `mark`. The values keep their length and their name characters, so this
// rewrite lines up character for character with the real one.
Text255 SubstituteMarked(const Text255& command, char mark) {
  VariableStore& v = State().variables;
  std::array<Text255, kVariableSlots> saved;
  for (int slot = 0; slot <= v.last_variable; ++slot) {
    if (!v.names[slot].Contains('$')) continue;
    saved[static_cast<std::size_t>(slot)] = v.values[slot];
    Text255 marked;
    for (char c : v.values[slot].view()) marked.Append(KeptInMarking(c) ? c : mark);
    v.values[slot] = marked;
    v.numbers[slot].state = ValueAsNumber::kNotRead;
  }
  const Text255 result = SubstituteVariables(command);
  for (int slot = 0; slot <= v.last_variable; ++slot) {
    if (!v.names[slot].Contains('$')) continue;
    v.values[slot] = saved[static_cast<std::size_t>(slot)];
    v.numbers[slot].state = ValueAsNumber::kNotRead;
  }
  return result;
}

}  // namespace

std::string ShellCommandLine(std::string_view text, std::string_view literal) {
  std::string out;
  bool quoted = false;
  bool data_run = false;  // inside single quotes opened for literal characters
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool is_literal = i < literal.size() && literal[i] != 0;
    if (!is_literal && c == '"') {
      if (data_run) {
        out += '\'';
        data_run = false;
      }
      out += '\'';
      quoted = !quoted;
      continue;
    }
    if (quoted) {
      AppendSingleQuoted(&out, c);
    } else if (is_literal) {
      if (!data_run) out += '\'';
      data_run = true;
      AppendSingleQuoted(&out, c);
    } else {
      if (data_run) out += '\'';
      data_run = false;
      out += c;
    }
  }
  if (quoted || data_run) out += '\'';
  return out;
}

bool RunShell(Text255& /*word*/) {
  // The command's own words go to a local word: the executor's current word
  // stays SHELL.
  Text255 command;
  Text255 w;
  do {
    NextWord(w);
    command.Append(' ');
    command.Append(w);
  } while (!w.empty());
  const char mark = UnusedByte(command);
  const Text255 marked = mark != 0 ? SubstituteMarked(command, mark) : Text255();
  command = SubstituteVariables(command);
  // Without a way to tell the values' characters apart, nothing runs.
  if (mark == 0 || marked.size() != command.size()) return true;
  const std::string_view text = command.view().substr(0, kCommandLimit);
  std::string literal(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) literal[i] = marked.view()[i] == mark ? 1 : 0;
  dos::RunCommandProcessor(ShellCommandLine(text, literal));
  return true;
}

}  // namespace vorna::runtime
