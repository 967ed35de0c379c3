#pragma once
// Mapped files that may be cut short while they are read: a read past the
// end of a cut file's pages faults (SIGBUS). The handler here writes the
// message registered for the mapping the fault is in to standard error and
// ends the process with status 2; any other fault goes to the handler there
// was before. Free of Qt, for the program and for parlune-compare's front.
#include <cstddef>

namespace MappedFault {

// Puts the handler in place; false when the system refuses. Called again,
// the handler there was before the first call stays the one to go back to.
bool Guard();
// Puts back the handler there was before Guard.
void Unguard();

// Registers the mapping [start, start + span) with the message to write
// (ending in a newline; it must stay while registered). The slot, or -1
// when every slot is taken.
int Register(const void *start, size_t span, const char *message, size_t length);
void Unregister(int slot);

// What the handler does for a registered mapping: writes message once for
// the whole process and ends it with status 2. The halves of one file are
// read on two threads, and both may reach a cut short end at once: the
// second waits here for the end the first makes.
[[noreturn]] void EndWith(const char *message, size_t length);

} // namespace MappedFault
