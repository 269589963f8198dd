// The video writer of the test bench: texts with backslash escapes stored
// straight into the colour text memory, every address and attribute byte
// computed by passing its decimal text through the evaluator.
#pragma once

#include <cstdint>

#include "platform/common/scoped_current.h"
#include "platform/common/text.h"
#include "platform/pc/machine.h"

namespace vorna::vidtest {

// The writer's state: where the next store goes and what it stores.
struct WriterState {
  std::uint16_t video_segment = pc::kTextSegment;  // B800h: the colour text screen
  std::uint16_t poke_address = 0;                  // offset of the next store in it
  std::uint16_t poke_byte = 0;                     // its low byte is the byte stored
};

namespace detail {
extern WriterState* g_writer;
}
// The state in use: a default instance unless a ScopedWriter installed another.
inline WriterState& Writer() { return *detail::g_writer; }

// Runs the writer on `replacement` until the scope ends, then puts the
// previous state back.
using ScopedWriter = ScopedCurrent<WriterState, detail::g_writer>;

// The sample text as stored: Orvo, backslash t, "Ta Kemla", three
// backslashes, b (18 characters).
inline constexpr const char* kSampleText = "Orvo\\tTa Kemla\\\\\\b";

inline constexpr int kBeepHighHz = 776;
inline constexpr int kBeepHighMs = 335;
inline constexpr int kBeepLowHz = 557;
inline constexpr int kBeepLowMs = 123;

void Poke();
void SetPokeAddress(const Text255& text);
void SetPokeByte(const Text255& text);
void SetPokeByte(char c);

// Writes the text at the cursor. Escapes: \\ a backslash, \t a tab of eight
// cells, \b the two-tone beep, \n one row down (same column sequence), any
// other escaped character nothing; a backslash at the very end is written
// as itself.
void WriteEscaped(const Text255& text);
// Evaluates the text and writes the value rounded to a whole number.
void EvaluateAndShow(const Text255& text);
// The value as a whole number without blanks ("4", "-12").
Text255 WholeNumberText(double value);

// The program: clear screen, dark grey text, the sample, "1+1+1+1", Enter.
void RunVidtest();

}  // namespace vorna::vidtest
