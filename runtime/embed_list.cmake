# Turns a statement-list file into a C++ source holding its bytes, so that
# basrun carries its program: cmake -DINPUT=list.bas -DOUTPUT=out.cpp -P embed_list.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
set(text "// Generated from ${INPUT}; do not edit.
#include <cstddef>

namespace vorna::runtime {
extern const unsigned char kEmbeddedProgramText[] = {${bytes} 0};
extern const std::size_t kEmbeddedProgramSize = ${size};
}  // namespace vorna::runtime
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
