// The words ExecuteStatement acts on, in the order it tests them: the first
// keyword chain, then the closing keywords tested after it on every word
// (DispatchChain and DispatchClosing in executor.cpp; a keyword added there
// belongs here too). Any other word is skipped without a sound, which is why
// tools that look at statement texts (vorna check) take the list from here.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

namespace vorna::runtime {

inline constexpr std::string_view kChainKeywords[] = {
    ":",     "RANDOMISE", "RANDOMIZE", "RUN", "BREAK", "EXIT",  "OPEN",   "CLOSE", "READ",
    "WRITE", "SHELL",     "CLS",       "INK", "PAPER", "DIM",   "PRINT",  "LET",   "INPUT",
    "IF",    "SCREEN",    "BEEP",      "FOR", "NEXT",  "GOSUB", "RETURN", "LINE"};
inline constexpr std::string_view kClosingKeywords[] = {"RECTANGLE", "CIRCLE", "POINT", "PIXEL",
                                                        "GOTOXY",    "STOP",   "END"};
// Accepted and skipped: the dialect has no loops and no subroutines.
inline constexpr std::string_view kInertKeywords[] = {"FOR", "NEXT", "GOSUB", "RETURN"};

// True for a word (prepared: upper case) that the dispatch acts on.
inline bool IsKeyword(std::string_view word) {
  return std::find(std::begin(kChainKeywords), std::end(kChainKeywords), word) !=
             std::end(kChainKeywords) ||
         std::find(std::begin(kClosingKeywords), std::end(kClosingKeywords), word) !=
             std::end(kClosingKeywords);
}

}  // namespace vorna::runtime
