// The thread's last Win32 error and the mapping of errno values onto it.
#pragma once

#include "platform/WinTypes.h"

#include <string>

DWORD GetLastError();
void SetLastError(DWORD error);

namespace vmplat {

// errno value -> Win32 error number (ERROR_GEN_FAILURE for unknown values).
DWORD Win32ErrorFromErrno(int err);

// Sets the thread's last error and returns FALSE, for a failing call's
// return statement.
BOOL FailWith(DWORD error);

// Sets the thread's last error from errno and returns it.
DWORD SetLastErrorFromErrno(int err);

// errno of a socket call -> Winsock error number: the socket library
// reports EINVAL, EAGAIN, EBADF and the like with its own numbers.
DWORD WSAErrorFromErrno(int err);

// HRESULT_FROM_WIN32 of the mapped errno value.
HRESULT HResultFromErrno(int err);

// The errno of opening the path as CreateFile reports it: a missing file in
// a missing folder is ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
DWORD Win32ErrorFromOpenErrno(int err, const std::string& path);

// The errno of making a new item at the path (creating a file or a folder,
// renaming to it) as Windows reports it: FAT and exFAT refuse some
// characters in names, and their drivers here say so with ENOENT or EINVAL
// as if a folder were missing; with the folder there, that is
// ERROR_INVALID_NAME. So is EILSEQ, a name the file system cannot store
// (exFAT's FUSE driver for bytes that are not UTF-8). Otherwise as
// Win32ErrorFromOpenErrno.
DWORD Win32ErrorFromCreateErrno(int err, const std::string& path);

}  // namespace vmplat
