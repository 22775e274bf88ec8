// Whether a path names the root of a drive: the file system's root "/" or
// the mount point of a volume, such as a removable stick's.
#pragma once

#include <string>

// True for "/" and for a mount point (symbolic links followed, a final
// separator allowed); false for a folder inside a volume and for a path that
// cannot be resolved.
bool IsDriveRoot(const std::wstring& path);
