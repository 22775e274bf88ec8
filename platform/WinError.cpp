/*
 * Keeps a per-thread last-error value behind GetLastError and SetLastError, and maps errno values
 * onto Win32 and Winsock error numbers. Win32ErrorFromErrno is the base table. WSAErrorFromErrno
 * handles socket-specific cases first and falls back to that table. The open and create variants
 * refine ENOENT and EINVAL by checking with stat whether the path's folder exists. FailWith and
 * SetLastErrorFromErrno store a code in the thread's slot, so a caller can return right after.
 */
#include "platform/WinError.h"

#include <sys/stat.h>
#include <cerrno>

namespace {
// thread_local, so each thread reads back only errors it set itself; it starts as ERROR_SUCCESS.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Whether the folder the path names an item in is there.
bool FolderOfPathExists(const std::string& path)
{
    // A path with no slash names an item in the current folder, and one whose only slash comes
    // first names an item in the root; both are taken as present without a stat. For example, "/a"
    // gives slash 0 and true, while "x/y/z" stats "x/y".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    struct stat st {};
    // stat follows links, so a link to a folder counts as the folder; a file standing where the
    // folder should be gives false.
    return ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

namespace vmplat {

DWORD Win32ErrorFromErrno(int err)
{
    // Several errno values share one code (EACCES, EPERM and EROFS all become
    // ERROR_ACCESS_DENIED), so the mapping cannot be reversed; any value not listed becomes
    // ERROR_GEN_FAILURE.
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    // A file past the largest the file system holds (FAT's 4 GiB), with
    // room left on the device.
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_DIRECTORY;
    case EIO: return ERROR_GEN_FAILURE;
    case ENXIO:
    case ENODEV: return ERROR_DEVICE_NOT_CONNECTED;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case EINTR: return WSAEINTR;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ECONNRESET: return WSAECONNRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ENOBUFS: return WSAENOBUFS;
    case ENOTCONN: return WSAENOTCONN;
    case EADDRINUSE: return WSAEADDRINUSE;
    case ENETUNREACH: return WSAENETUNREACH;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ELOOP: return ERROR_CANTOPEN;
    default: return ERROR_GEN_FAILURE;
    }
}

DWORD WSAErrorFromErrno(int err)
{
    switch (err) {
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS:
    case EALREADY: return WSAEINPROGRESS;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case EPIPE: return WSAECONNRESET;
    // Cases above take precedence for sockets; anything else goes through the Win32 table, so
    // ETIMEDOUT still yields WSAETIMEDOUT and ENOENT yields ERROR_FILE_NOT_FOUND.
    default: return Win32ErrorFromErrno(err);
    }
}

BOOL FailWith(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

DWORD SetLastErrorFromErrno(int err)
{
    const DWORD error = Win32ErrorFromErrno(err);
    SetLastError(error);
    return error;
}

HRESULT HResultFromErrno(int err) { return HRESULT_FROM_WIN32(Win32ErrorFromErrno(err)); }

DWORD Win32ErrorFromOpenErrno(int err, const std::string& path)
{
    if (err != ENOENT) return Win32ErrorFromErrno(err);
    // With ENOENT, opening "/missing/f.txt" where "/missing" is not a folder gives
    // ERROR_PATH_NOT_FOUND, while "/tmp/none" gives ERROR_FILE_NOT_FOUND.
    return FolderOfPathExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD Win32ErrorFromCreateErrno(int err, const std::string& path)
{
    // EINVAL with the folder missing falls through to the open mapping, which refines only ENOENT,
    // so it ends as ERROR_INVALID_PARAMETER.
    if (err == EILSEQ || ((err == ENOENT || err == EINVAL) && FolderOfPathExists(path))) return ERROR_INVALID_NAME;
    return Win32ErrorFromOpenErrno(err, path);
}

}  // namespace vmplat
