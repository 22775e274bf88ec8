// Windows share modes between our own openers: an advisory lock on the open
// file, shared for readers and exclusive for a writer.
#pragma once

#include "platform/WinTypes.h"

namespace vmplat {

// Takes the lock without waiting. ERROR_SUCCESS when taken, and also on file
// systems without locks (those files are used unlocked);
// ERROR_SHARING_VIOLATION when another opener holds a conflicting lock; the
// mapped error otherwise.
DWORD LockShareMode(int fd, bool exclusive);

}  // namespace vmplat
