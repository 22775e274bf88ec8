#include "platform/ShareLock.h"

#include "platform/WinError.h"

#include <sys/file.h>

#include <cerrno>

namespace vmplat {

DWORD LockShareMode(int fd, bool exclusive)
{
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return ERROR_SUCCESS;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return ERROR_SUCCESS;
    return errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(errno);
}

}  // namespace vmplat
