// `vorna lsp`: the server on a pair of file descriptors, and the verb.
#pragma once

namespace vorna::lsp {

// Serves messages from `in_fd`, writing to `out_fd`, until exit or the end of
// input. Returns the exit status: 0 after shutdown and exit, 1 otherwise.
int RunServer(int in_fd, int out_fd);

// The verb: vorna lsp [--stdio] | --help.
int VornaLsp(int argc, char** argv);

}  // namespace vorna::lsp
