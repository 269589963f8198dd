// --help and --version for the suite's programs. The programs take no
// arguments and ignore any they are given, but these two, given alone, are
// answered on standard output before the program touches the machine or any
// file, as a person trying a program expects.
#pragma once

#include <string_view>

namespace vorna {

// When the arguments are exactly "--help" or exactly "--version", prints the
// usage text or "NAME VERSION" on standard output and returns 0 (the exit
// status); otherwise returns -1 and prints nothing.
int AnswerStandardOption(int argc, char** argv, std::string_view usage);

}  // namespace vorna
