// Opening by name what anyone who could write the folder may have put there,
// a removable device above all: a file is opened only at its own name (never
// through a symbolic link there), never by waiting for a FIFO's other end or
// a device, and kept only when the descriptor is a regular file. The
// program's own files (logs, the debug log and crash reports, settings,
// hives, certificate files) are opened this way, so that a link, FIFO, folder
// or device at their name is refused, as a file in use is, and never written
// through. Windows reaches these names without links and FIFOs in the way.
#pragma once

#include "platform/FileDescriptor.h"
#include "platform/WinTypes.h"

#include <fcntl.h>
#include <sys/types.h>

#include <string>

namespace vmplat {

// Opens `name` in the folder `folderFd` (AT_FDCWD: `name` is a path whose
// folders are taken as they are) with `flags` (an access mode and any of
// O_CREAT, O_EXCL, O_APPEND, O_TRUNC), never following a link at the name
// and never waiting; the descriptor blocks as usual once the file proves
// regular. ERROR_SUCCESS with the descriptor in `fd`; ERROR_ACCESS_DENIED for
// a link, FIFO, socket or device at the name, and for a folder opened for
// reading; otherwise the open's error (ERROR_FILE_NOT_FOUND for a missing
// name, ERROR_FILE_EXISTS with O_EXCL). Only async-signal-safe calls: the
// report of a fault that ends the process opens its file this way.
DWORD OpenRegularFileAt(int folderFd, const char* name, int flags, mode_t mode, UniqueFd& fd);

// The same for a path; a name in a missing folder gives ERROR_PATH_NOT_FOUND.
DWORD OpenRegularFile(const std::string& path, int flags, mode_t mode, UniqueFd& fd);

// Opens the folder `path` one name at a time, from "/" (from the working
// folder for a relative path), following no link on the way. With `create`,
// missing folders are made with `mode` (less the umask). ERROR_SUCCESS with a
// descriptor (O_PATH) that serves as the folder of the *at calls;
// ERROR_ACCESS_DENIED when a link or anything but a folder is on the way;
// ERROR_PATH_NOT_FOUND when a folder is missing.
DWORD OpenFolderWithoutLinks(const std::string& path, bool create, mode_t mode, UniqueFd& folder);

// OpenRegularFileAt of the path's last name in its folder, reached by
// OpenFolderWithoutLinks (never made).
DWORD OpenRegularFileWithoutLinks(const std::string& path, int flags, mode_t mode, UniqueFd& fd);

}  // namespace vmplat
