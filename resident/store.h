// The resident key/value table and the mailbox service popstore runs on
// every timer tick.
#pragma once

#include "handoff/resident_data.h"

namespace vorna::resident {

// Stores MailboxKey (cut to 22 characters) and MailboxValue in the table:
// replaces the value of an entry with that key, else appends; a full table
// drops a new key.
void ServeStore(ResidentData& data);
// Looks MailboxKey (cut to 22 characters) up and writes the value as the one
// line of CANVAS.DAT in the machine's current directory (the resident's own
// when none is recorded), unless other users can write that directory.
// Records the outcome for the client. Returns false when the file was not
// written; the table is untouched either way.
bool ServeLookup(ResidentData& data);

// One tick's work on the mailbox flag: "s" stores, "l" looks up (only while
// no program is inside the operating system, else it stays pending), then
// the flag returns to "i"; any other value is left alone.
void MailboxTick(std::uint16_t data_segment);
// The same at the idle interrupt (28h): a program waiting for console input
// is inside DOS, but at a moment where file work is safe, so a look-up that
// waits for the busy byte is served here (as the pop-up is).
void ServeMailboxAtIdle(std::uint16_t data_segment);

// The index of the entry whose key equals `key` cut to 22 characters, or -1.
int FindEntry(const ResidentData& data, std::string_view key);

}  // namespace vorna::resident
