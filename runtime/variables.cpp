// The variable store (one table of named texts) and the rewriting of
// expressions with its values: SubstituteVariables and NormaliseIndex.
#include <algorithm>
#include <array>
#include <cstring>

#include "eval/eval.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"
#include "runtime/text_shortcut.h"

namespace vorna::runtime {
int FindVariableSlot(std::string_view name, std::uint32_t hash) {
  const VariableStore& v = State().variables;
  std::uint32_t i = hash % kNameIndexSize;
  const auto length = static_cast<std::uint8_t>(name.size());
  while (v.index[i] >= 0) {
    const Text22& stored = v.names[v.index[i]];
    if (stored.length == length) {
      // Names are a few characters: a loop, not a library call.
      std::size_t k = 0;
      while (k < length && stored.chars[k] == name[k]) ++k;
      if (k == length) return v.index[i];
    }
    i = (i + 1) % kNameIndexSize;
  }
  return -1;
}

// Slot of a stored name (already cut to 22 characters), or -1.
int FindVariableSlot(std::string_view name) { return FindVariableSlot(name, NameHash(name)); }

namespace {

int FindSlot(std::string_view name) { return FindVariableSlot(name); }

void IndexSlot(int slot) {
  VariableStore& v = State().variables;
  std::uint32_t i = NameHash(v.names[slot].view()) % kNameIndexSize;
  while (v.index[i] >= 0) i = (i + 1) % kNameIndexSize;
  v.index[i] = static_cast<std::int16_t>(slot);
}

// Names longer than a slot holds are stored and searched by their first 22
// characters, so that a long name keeps meaning one variable.
std::string_view SlotName(std::string_view name) {
  return name.substr(0, std::min<std::size_t>(name.size(), Text22::kCapacity));
}

// A set of slot numbers, walked in slot order.
struct SlotSet {
  static constexpr int kWords = (kVariableSlots + 63) / 64;
  std::uint64_t bits[kWords] = {};
  void Add(int slot) { bits[slot >> 6] |= std::uint64_t{1} << (slot & 63); }
  // The smallest member above `slot`, or -1.
  [[nodiscard]] int NextAfter(int slot) const {
    int from = slot + 1;
    for (int w = from >> 6; w < kWords; ++w) {
      std::uint64_t m = bits[w];
      if (w == from >> 6) m &= ~std::uint64_t{0} << (from & 63);
      if (m != 0) return (w << 6) + __builtin_ctzll(m);
    }
    return -1;
  }
};

// A name the word index finds: a plain word, or an element name (word,
// "[", optional "-", digits, "]") short enough never to be cut at 22.
bool IsIndexableName(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size() && IsNameChar(name[i])) ++i;
  if (i == name.size()) return i > 0;
  if (i == 0 || name[i] != '[' || name.size() >= Text22::kCapacity) return false;
  ++i;
  if (i < name.size() && name[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  return i > digits && i + 1 == name.size() && name[i] == ']';
}

// Adds every slot whose name may match in t: the slot of each word of t
// (a maximal run of name characters) and, for a word followed by "[", of
// the element name up to the next "]". Every slot that can match is among
// them, as a match is bounded by characters that end a word.
void AddNamedSlots(const Text255& t, SlotSet& set) {
  const std::uint64_t* starts = State().variables.name_starts;
  const std::string_view s = t.view();
  std::size_t i = 0;
  while (i < s.size()) {
    if (!IsNameChar(s[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    const auto first = static_cast<std::uint8_t>(s[start]);
    if (((starts[first >> 6] >> (first & 63)) & 1) == 0) {
      while (i < s.size() && IsNameChar(s[i])) ++i;
    } else {
      // The hash of the name as it is cut to 22 characters, taken on the way.
      std::uint32_t hash = kNameHashStart;
      for (; i < s.size() && IsNameChar(s[i]); ++i) {
        if (i - start < static_cast<std::size_t>(Text22::kCapacity))
          hash = NameHashStep(hash, s[i]);
      }
      const std::string_view name = SlotName(s.substr(start, i - start));
      if (const int slot = FindVariableSlot(name, hash); slot >= 0) set.Add(slot);
    }
    if (i < s.size() && s[i] == '[') {
      const std::size_t close = s.find(']', i);
      if (close != std::string_view::npos && close - start < Text22::kCapacity) {
        if (const int slot = FindSlot(s.substr(start, close + 1 - start)); slot >= 0) set.Add(slot);
      }
    }
  }
}

// True when no stored name can match anywhere in t, quoted parts included:
// every stored name is a plain word or an element name (none that only the
// slow search finds), t holds no "[" (so no element name matches and
// NormaliseIndex leaves it alone), and no word of t (a maximal run of name
// characters, cut at 22 as names are stored) has the shape of a stored
// name. Then SubstituteVariables changes nothing: every slot that can
// match is the slot of a word of the text (see AddNamedSlots).
bool NoStoredNameIn(const Text255& t) {
  const VariableStore& v = State().variables;
  if (!EveryNameIndexed(v)) return false;
  const char* const p = t.chars;
  const int n = t.size();
  int i = 0;
  while (i < n) {
    if (!IsNameChar(p[i])) {
      if (p[i] == '[') return false;
      ++i;
      continue;
    }
    const int start = i;
    while (++i < n && IsNameChar(p[i])) {
    }
    if (MayBeStoredName(v, p + start, i - start)) return false;
  }
  return true;
}

}  // namespace

void ResetVariables() {
  VariableStore& v = State().variables;
  // Slots above LastVariable are never read, so only the used ones are
  // cleared: a fresh store is then not touched at all before its first
  // names go in (the pages of an unused store cost nothing at start).
  for (int slot = 0; slot <= v.last_variable; ++slot) {
    v.names[slot].Clear();
    v.values[slot].Clear();
    v.numbers[slot].state = ValueAsNumber::kNotRead;
  }
  for (auto& i : v.index) i = -1;
  for (auto& w : v.unindexed_names) w = 0;
  for (auto& w : v.name_starts) w = 0;
  for (auto& w : v.name_shapes) w = 0;
  v.last_variable = -1;
  v.array_base = 1;
  // The key variables' slots are looked up again in the new store.
  State().inkey_slot = -1;
  State().keypressed_slot = -1;
}

int SetCanonicalVariable(std::string_view name, const Text255& value) {
  if (State().on_trace != nullptr) [[unlikely]] {
    State().on_trace(TraceEvent::kStored, name, value.view());
  }
  return StoreVariable(name, value);
}

int StoreVariable(std::string_view name, const Text255& value) {
  const std::string_view key = SlotName(name);
  const int slot = FindSlot(key);
  VariableStore& v = State().variables;
  if (slot >= 0) {
    v.values[slot] = value;
    v.numbers[slot].state = ValueAsNumber::kNotRead;
    return slot;
  }
  if (v.last_variable >= kLastUsableSlot) return -1;  // store full: silently dropped
  ++v.last_variable;
  v.names[v.last_variable].Assign(key);
  v.values[v.last_variable] = value;
  v.numbers[v.last_variable].state = ValueAsNumber::kNotRead;
  IndexSlot(v.last_variable);
  if (!key.empty()) {
    const auto first = static_cast<std::uint8_t>(key[0]);
    v.name_starts[first >> 6] |= std::uint64_t{1} << (first & 63);
    const std::uint32_t shape = ShapeBit(key.front(), key.back(), static_cast<int>(key.size()));
    v.name_shapes[shape >> 6] |= std::uint64_t{1} << (shape & 63);
  }
  if (!key.empty() && !IsIndexableName(key)) {
    v.unindexed_names[v.last_variable >> 6] |= std::uint64_t{1} << (v.last_variable & 63);
  }
  return v.last_variable;
}

int SetVariable(const Text255& name, const Text255& value) {
  // A name without blanks, quotes and lower case (a word, mostly) is its
  // own stored form.
  const bool plain = std::none_of(name.chars, name.chars + name.size(), [](char c) {
    return c == ' ' || c == '"' || (c >= 'a' && c <= 'z');
  });
  if (plain) return SetCanonicalVariable(name.view(), value);
  Text255 key;
  for (char c : name.view()) {
    if (c != ' ') key.Append(c);
  }
  return SetCanonicalVariable(eval::UpperCaseOutsideQuotes(key).view(), value);
}

Text255 GetVariable(const Text255& name) {
  const int slot = FindSlot(SlotName(name.view()));
  if (slot >= 0) return State().variables.values[slot];
  return name.Contains('$') ? Text255() : Text255("0");
}

void DeclareArray(const Text255& name, std::int16_t size) {
  const Text255 upper = eval::UpperCaseOutsideQuotes(name);
  const Text255 start = upper.Contains('$') ? Text255() : Text255("0");
  for (int i = State().variables.array_base; i <= size; ++i) {
    Text255 element = upper;
    element.Append('[');
    element.Append(eval::IntegerText(i));
    element.Append(']');
    SetVariable(element, start);
  }
}

bool IsTextExpression(const Text255& text) {
  return (text.Contains('"') || text.Contains('$')) && !text.Contains("LEN") &&
         !text.Contains("ASC");
}

void TrimSpaces(Text255& text) {
  int first = 1;
  while (first <= text.size() && text.At(first) == ' ') ++first;
  int last = text.size();
  while (last >= first && text.At(last) == ' ') --last;
  text = text.Copy(first, last - first + 1);
}

int MatchingBracket(const Text255& text, int open) {
  int depth = 0;
  for (int i = open; i <= text.size(); ++i) {
    if (text.At(i) == '[') ++depth;
    if (text.At(i) == ']' && --depth == 0) return i;
  }
  return 0;
}

Text255 NormaliseIndex(const Text255& text) {
  const int open = text.Find('[');
  if (open == 0) return text;
  // The index runs to the "]" that matches the first "[", so an index may
  // itself hold an element reference (A[B[2]]); it is rewritten by the
  // recursive SubstituteVariables. Without a matching "]" the text is left
  // as it stands.
  const int close = MatchingBracket(text, open);
  if (close == 0) return text;
  const Text255 index = text.Copy(open + 1, close - open - 1);
  const auto n = static_cast<std::int16_t>(
      eval::RoundToInt32(eval::EvaluateNumeric(SubstituteVariables(index))));
  Text255 out = text.Copy(1, open);
  out.Append(eval::IntegerText(n));
  out.Append(text.From(close));
  return out;
}

Text255 SubstituteVariables(const Text255& text) {
  if (eval::Eval().fast_paths && NoStoredNameIn(text)) return text;
  Text255 t = NormaliseIndex(text);
  const VariableStore& v = State().variables;
  // Only the slots whose names occur in the text are searched, still in
  // slot order; a value put in may bring names of later slots, so the text
  // is looked over again after every change.
  SlotSet candidates;
  for (int w = 0; w < SlotSet::kWords; ++w) candidates.bits[w] = v.unindexed_names[w];
  AddNamedSlots(t, candidates);
  for (int slot = candidates.NextAfter(-1); slot >= 0 && slot <= v.last_variable;
       slot = candidates.NextAfter(slot)) {
    const Text22& name = v.names[slot];
    if (name.empty()) continue;  // an INPUT without a name can store one
    const bool quoted = name.Contains('$');
    const bool bracketed = name.Contains('[');
    const Text255& value = v.values[slot];
    bool changed = false;
    int from = 1;
    for (;;) {
      const int at = t.Find(name.view(), from);
      if (at == 0) break;
      int end = at + name.size();  // first character behind the match
      if (name.size() == Text22::kCapacity) {
        // A long name was stored cut to 22 characters: the rest of it
        // belongs to the match.
        while (IsNameChar(t.At(end))) ++end;
      }
      const char before = t.At(at - 1);
      const char after = t.At(end);
      if ((at > 1 && IsNameChar(before)) || IsNameChar(after) || (!bracketed && after == '[')) {
        from = at + 1;
        continue;
      }
      t.Delete(at, end - at);
      Text255 inserted;
      if (quoted) inserted.Append('"');
      inserted.Append(value);
      if (quoted) inserted.Append('"');
      t.Insert(inserted.view(), at);
      changed = true;
      // Go on behind the inserted value, so that a value holding its own
      // name (a variable E holds "E" in every number form) is left alone.
      from = at + inserted.size();
    }
    if (changed) AddNamedSlots(t, candidates);
  }
  return t;
}

std::int32_t RoundArgument(const Text255& text) {
  return eval::RoundToInt32(EvaluateArgument(text));
}

}  // namespace vorna::runtime
