#include "platform/OpenRegularFile.h"

#include "platform/WinError.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace vmplat {
namespace {

constexpr int kNeverWait = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int OpenRetrying(int folderFd, const char* name, int flags, mode_t mode)
{
    int fd = -1;
    do {
        fd = ::openat(folderFd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder `name` below `folderFd`, made first when asked and missing; -1
// with errno otherwise.
int OpenSubfolder(int folderFd, const std::string& name, bool create, mode_t mode)
{
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = OpenRetrying(folderFd, name.c_str(), kFlags, 0);
    if (fd >= 0 || errno != ENOENT || !create) return fd;
    // Another process may make it at the same moment; a link made there is
    // refused by the open that follows.
    if (::mkdirat(folderFd, name.c_str(), mode) != 0 && errno != EEXIST) return -1;
    return OpenRetrying(folderFd, name.c_str(), kFlags, 0);
}

}  // namespace

DWORD OpenRegularFileAt(int folderFd, const char* name, int flags, mode_t mode, UniqueFd& fd)
{
    fd.Reset(OpenRetrying(folderFd, name, flags | kNeverWait, mode));
    if (!fd.Valid()) {
        // A link at the name (ELOOP), a FIFO without a reader or a socket
        // (ENXIO) refuse the open itself.
        return errno == ELOOP || errno == ENXIO ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno);
    }
    const DWORD error = KeepOnlyRegularFile(fd.Get());
    if (error != ERROR_SUCCESS) fd.Reset();
    return error;
}

DWORD OpenRegularFile(const std::string& path, int flags, mode_t mode, UniqueFd& fd)
{
    const DWORD error = OpenRegularFileAt(AT_FDCWD, path.c_str(), flags, mode, fd);
    return error == ERROR_FILE_NOT_FOUND ? Win32ErrorFromOpenErrno(ENOENT, path) : error;
}

DWORD OpenFolderWithoutLinks(const std::string& path, bool create, mode_t mode, UniqueFd& folder)
{
    folder.Reset();
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    UniqueFd current(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.Valid()) return Win32ErrorFromErrno(errno);
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        const int next = OpenSubfolder(current.Get(), name, create, mode);
        if (next < 0) {
            if (errno == ENOENT) return ERROR_PATH_NOT_FOUND;
            // A link (O_NOFOLLOW with O_DIRECTORY) or a file in the way.
            return errno == ENOTDIR || errno == ELOOP ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno);
        }
        current.Reset(next);
    }
    folder.Reset(current.Release());
    return ERROR_SUCCESS;
}

DWORD OpenRegularFileWithoutLinks(const std::string& path, int flags, mode_t mode, UniqueFd& fd)
{
    fd.Reset();
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return ERROR_PATH_NOT_FOUND;
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    UniqueFd folder;
    if (const DWORD error = OpenFolderWithoutLinks(folderPath, false, 0, folder)) return error;
    return OpenRegularFileAt(folder.Get(), name.c_str(), flags, mode, fd);
}

}  // namespace vmplat
