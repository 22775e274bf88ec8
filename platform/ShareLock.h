// Windows share modes between our own openers: an advisory lock on the open
// file, shared for readers and exclusive for a writer. As Windows keeps a
// loaded image from being written, a writer is also refused a file that this
// process has mapped (its program, libraries, plugins, mapped data): writing
// it in place would change the running code under the process.
#pragma once

#include "platform/WinTypes.h"

namespace vmplat {

// Takes the lock without waiting. ERROR_SUCCESS when taken, and also on file
// systems without locks (those files are used unlocked);
// ERROR_SHARING_VIOLATION when another opener holds a conflicting lock or a
// writer asks for a file the process has mapped; the mapped error otherwise.
DWORD LockShareMode(int fd, bool exclusive);

}  // namespace vmplat
