// The verbs of vorna that live with the programs they serve.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vorna::tools {

int Run(int argc, char** argv);    // vorna run FILE
int Build(int argc, char** argv);  // vorna build FILE -o PROG
int Mail(int argc, char** argv);   // vorna mail store|lookup ...
int WritePng(const std::string& path);
// True when pid is alive and started at start_time (clock ticks since boot).
bool SameProcess(pid_t pid, std::uint64_t start_time);

}  // namespace vorna::tools
