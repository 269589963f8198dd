// The line in front of the mailbox's client lock: each client takes a ticket
// in the image's host area and tries the lock only when no live client with
// an earlier ticket waits, so clients are served in the order they came and
// none is starved by quicker ones. The lock itself (flock) still decides who
// holds the mailbox; the line only decides who tries next. A client that
// dies in line is passed by the others.
#pragma once

#include <chrono>

namespace vorna::handoff {

// This client's place in line: -1 while it has none.
struct LinePlace {
  int slot = -1;
  unsigned long long ticket = 0;
  unsigned mark = 0;
  unsigned polls = 0;  // the clients ahead are looked up in /proc now and then
};

// Takes a ticket (waiting for a free place until `deadline` when the line is
// full). False when no place came free in time.
bool JoinLine(LinePlace* place, std::chrono::steady_clock::time_point deadline);

// True when no live client ahead of `place` waits (those found dead are
// taken out of the line). A place that a reset of the machine wiped is taken
// again at the end of the line.
bool FirstInLine(LinePlace* place);

// Gives the place up (the lock was taken, or the client gives up).
void LeaveLine(LinePlace* place);

}  // namespace vorna::handoff
