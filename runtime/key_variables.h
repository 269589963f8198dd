// INKEY$ and KEYPRESSED, refreshed before every word of every statement:
// one waiting key is taken and the two variables follow it. Inline: the
// dispatch runs this before every word, and the usual case (no key, the
// slots already right) is a few compares.
#pragma once

#include <cstring>

#include "platform/console/console.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace key_variables {

// Stores INKEY$ and KEYPRESSED as SetVariable does; a slot that already
// holds the value (the usual case: no key) is left as it is. The slot
// found once is kept: slots never move or change their names, and a new
// store (ResetVariables) forgets it.
template <std::size_t N>
inline void StoreKeyVariable(const char (&literal)[N], int& slot, char value) {
  const std::string_view name(literal, N - 1);
  const VariableStore& v = State().variables;
  if (slot < 0 || slot > v.last_variable) slot = FindVariableSlot(name);
  if (slot >= 0) {
    const Text255& stored = v.values[slot];
    if (stored.size() == 1 && stored.chars[0] == value) return;
  }
  StoreVariable(name, Text255(std::string_view(&value, 1)));
}

inline void RefreshKeyVariables(char key, bool waiting) {
  RuntimeState& s = State();
  StoreKeyVariable("INKEY$", s.inkey_slot, key);
  StoreKeyVariable("KEYPRESSED", s.keypressed_slot, waiting ? '1' : '0');
}

}  // namespace key_variables

// Before every word: the output position, one waiting key (piped keys are
// not waiting until the program reads or pauses), INKEY$ and KEYPRESSED.
inline void PollKeyboard(char& key) {
  const console::CursorPosition at = console::WhereXY();
  State().console.output_column = static_cast<std::int16_t>(at.column);
  State().console.output_row = static_cast<std::int16_t>(at.row);
  const bool waiting = console::KeyPressed();
  if (waiting) key = static_cast<char>(console::ReadKey());
  key_variables::RefreshKeyVariables(key, waiting);
}

}  // namespace vorna::runtime
