// The environment variable through which the installing run of popstore
// hands the resident process its settings (PSP, ready pipe, socket path).
// Private to resident/.
#pragma once

namespace vorna::resident {

// Passes the new copy's PSP, the ready pipe and the socket path to the
// resident process (never a command-line parameter: those are the user's).
constexpr const char* kResidentVariable = "VORNA_POPSTORE_RESIDENT";

}  // namespace vorna::resident
