// The verbs of vorna that live with the programs they serve.
#pragma once

#include <string>

namespace vorna::tools {

int Run(int argc, char** argv);    // vorna run FILE
int Build(int argc, char** argv);  // vorna build FILE -o PROG
int Mail(int argc, char** argv);   // vorna mail store|lookup ...
int WritePng(const std::string& path);

}  // namespace vorna::tools
