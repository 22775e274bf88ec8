// Whether a file lies on removable storage, as the close-time erase asks:
// the removable-drive test of the common helpers, given the mount point that
// holds the file (a drive of the design is a volume) and the platform's
// drive-type and device queries.
#pragma once

#include <string>

// False when the file's volume cannot be found.
bool VmIsOnRemovableDrive(const std::string& path);
