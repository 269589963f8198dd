// Test support for cases that need the file system changed under a program
// (a full disk, a directory another user created): the case runs in a child
// process with a mount namespace of its own, so its mounts are seen by
// nobody else and vanish with it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vorna::testing {

struct IsolatedRun {
  bool skipped = false;  // no mount namespace to be had here
  std::string report;    // what fn returned, or why it was skipped
};

// Runs fn in a forked child inside a private mount namespace and returns
// the text fn returned. fn may mount, chown and run programs; it must not
// use gtest assertions (they would be lost with the child).
IsolatedRun RunWithPrivateMounts(const std::function<std::string()>& fn);

// Mounts a tmpfs of `bytes` at `dir` (inside RunWithPrivateMounts); false
// with *why when the mount is refused.
bool MountSmallTmpfs(const std::string& dir, std::size_t bytes, std::string* why);

}  // namespace vorna::testing
