// The user's private directory of the suite, seen from inside platform/pc:
// where the default image lives and how a directory is judged private.
// Private to platform/pc; PrivateDirectory and DefaultImagePath
// (machine.h) are the public face.
#pragma once

#include <sys/stat.h>

#include <string>

namespace vorna::pc {

// $XDG_RUNTIME_DIR/vorna when that is set, else /tmp/vorna-<uid>: the place
// the private directory is looked for first.
std::string DefaultDirectory();

// The one line that tells a user whose default directory is unusable what
// to do about it.
inline constexpr const char* kPrivateDirectoryFix =
    "set XDG_RUNTIME_DIR to a directory of your own, or VORNA_MACHINE to an image path";

// True when `st` belongs to this user and is closed to everyone else; else
// false with *error saying which (`what` names the thing).
bool OwnedAndClosed(const struct stat& st, const std::string& what, std::string* error);

}  // namespace vorna::pc
