// Copying one regular file to a place where nothing is yet. The copy never
// replaces anything and never goes through a link: the destination is
// created with O_CREAT | O_EXCL | O_NOFOLLOW, and the source must be a
// regular file itself.
#pragma once

#include <sys/stat.h>

#include <string>

enum class VmFileCopy {
    Made,
    // Nothing was made: the source cannot be read, something is at the
    // destination already, the destination's device refuses the name
    // (ERROR_INVALID_NAME).
    NotMade,
    // The copy failed half-way and what it made could not be removed (its
    // device went): it stays at the destination, unfinished.
    LeftUnfinished,
};

// The new file gets the mode (less the process's umask). The last error
// tells why a copy failed; a copy left half-way is removed where it can be.
// With `left`, the copy's last write is marked as the program's own and
// `left` tells what it left, read from the copy's own descriptor.
VmFileCopy VmCopyNewFile(const std::string& source, const std::string& destination, unsigned mode,
                         struct statx* left = nullptr);
