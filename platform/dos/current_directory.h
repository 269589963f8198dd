// The machine's current directory, kept in the DOS data of the image.
//
// On the PC the current directory belongs to the machine, not to a program:
// a resident that opens a file by bare name opens it where the program of
// the moment stands. Here every program of the suite records its working
// directory when it starts (a SHELL's child, the parent's, recorded again
// when the child is done), and the resident reads it when it opens
// CANVAS.DAT. A mailbox client that waits for a look-up pins its own
// directory for the request's duration, so that programs starting meanwhile
// do not move the answer elsewhere.
#pragma once

#include <string>

namespace vorna::dos {

// Records this process's working directory, unless a live client has the
// record pinned. A directory too long for the record clears it.
void RecordCurrentDirectory();

// The recorded directory; false when none is recorded (or it is being
// rewritten throughout the few tries). Never takes a lock.
bool ReadCurrentDirectory(std::string* dir);

// Pins this process's working directory as the machine's for its lifetime.
class DirectoryPin {
 public:
  DirectoryPin();
  ~DirectoryPin();
  DirectoryPin(const DirectoryPin&) = delete;
  DirectoryPin& operator=(const DirectoryPin&) = delete;
};

}  // namespace vorna::dos
