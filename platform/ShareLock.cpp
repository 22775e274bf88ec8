/*
 * Takes a non-waiting flock for a share mode. An exclusive request is first refused when the
 * file's device and inode match a file the process has mapped. Lock failures meaning the file
 * system has no locking count as taken.
 */
#include "platform/ShareLock.h"

#include "platform/MappedFiles.h"
#include "platform/WinError.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace vmplat {
namespace {

bool IsMappedByThisProcess(const struct stat& info)
{
    for (const MappedFile& file : GetMappedFiles()) {
        if (file.inode == info.st_ino && file.device == info.st_dev) return true;
    }
    return false;
}

}  // namespace

DWORD LockShareMode(int fd, bool exclusive)
{
    if (exclusive) {
        struct stat info {};
        // If fstat fails, the mapped-file check is skipped, and flock reports its own error.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && IsMappedByThisProcess(info)) {
            return ERROR_SHARING_VIOLATION;
        }
    }
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return ERROR_SUCCESS;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return ERROR_SUCCESS;
    return errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(errno);
}

}  // namespace vmplat
