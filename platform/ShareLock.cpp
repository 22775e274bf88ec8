#include "platform/ShareLock.h"

#include "platform/WinError.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

namespace vmplat {
namespace {

// Whether a line of /proc/self/maps ("start-end perms offset major:minor
// inode path") maps the file with this device and inode.
bool IsMappedByThisProcess(const struct stat& info)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned int major = 0;
        unsigned int minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) != 3 || inode == 0) continue;
        if (inode == info.st_ino && makedev(major, minor) == info.st_dev) return true;
    }
    return false;
}

}  // namespace

DWORD LockShareMode(int fd, bool exclusive)
{
    if (exclusive) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && IsMappedByThisProcess(info)) {
            return ERROR_SHARING_VIOLATION;
        }
    }
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return ERROR_SUCCESS;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return ERROR_SUCCESS;
    return errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(errno);
}

}  // namespace vmplat
