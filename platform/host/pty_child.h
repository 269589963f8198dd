// Running a program on a pseudo-terminal of its own, 80 x 25 like the
// machine's screen: what it writes goes to a callback (the console draws it
// through the teletype), and bytes from a key source are its input.
#pragma once

#include <functional>
#include <string_view>

namespace vorna::host {

// Runs argv (argv[0] a path) with the environment envp, its output and
// error on a new pseudo-terminal, and waits for it. Bytes that arrive on
// `keys_fd` meanwhile are passed to it as typed (its terminal echoes and
// cooks them), after `typed_ahead`; with keys_fd -1 its standard input is
// /dev/null. Returns the child's wait status, or -1 when it could not be
// started.
int RunOnPty(char* const argv[], char* const envp[], int keys_fd, std::string_view typed_ahead,
             const std::function<void(std::string_view)>& on_output);

}  // namespace vorna::host
