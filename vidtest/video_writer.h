// The video writer of the test bench: texts with backslash escapes stored
// straight into the colour text memory, every address and attribute byte
// computed by passing its decimal text through the evaluator.
#pragma once

#include <cstdint>

#include "platform/common/text.h"

namespace vorna::vidtest {

extern std::uint16_t VideoSegment;  // B800h: the colour text screen
extern std::uint16_t PokeAddress;   // offset of the next store in VideoSegment
extern std::uint16_t PokeByte;      // its low byte is the byte stored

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
