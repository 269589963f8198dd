// Compiled only by the layer checks (tests/layers/CMakeLists.txt), with the
// headers a layer above the console sees: the host's must not be among them.
#include "platform/host/terminal.h"
