/*
 * Maps stat mode bits to Windows attribute flags and back, and opens files for writing so that
 * read-only files are refused and nothing is truncated before that check.
 */
#include "platform/FileAttributes.h"

#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string_view>

namespace vmplat {
namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Read-only means no write bit for owner, group or other: 0444 gives true, 0644 false.
bool IsReadOnlyMode(mode_t mode) { return (mode & kAnyWrite) == 0; }

// The last component of the path, trailing separators ignored.
std::string_view LastComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are dropped first, so "/a/b/" gives "b"; a lone "/" stays "/".
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ".x" is hidden; "." (size 1) and ".." are not.
bool IsHiddenName(std::string_view name) { return name.size() > 1 && name.front() == '.' && name != ".."; }

// Sets both the last error and errno, so callers of either convention see the cause.
int FailWithErrno(int err)
{
    SetLastErrorFromErrno(err);
    errno = err;
    return -1;
}

}  // namespace

DWORD GetFileAttributes(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnlyMode(st.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (IsHiddenName(LastComponent(path))) attributes |= FILE_ATTRIBUTE_HIDDEN;
    // A plain writable file has no flags, so FILE_ATTRIBUTE_NORMAL is reported instead of 0.
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributes(const std::string& path, DWORD attributes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    const mode_t mode = st.st_mode & 07777;
    mode_t wanted = mode;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        wanted &= ~kAnyWrite;
    } else if (IsReadOnlyMode(mode)) {
        // Clearing read-only adds only the owner's write bit: 0444 becomes 0644.
        wanted |= S_IWUSR;
    }
    // chmod runs only when the mode actually changes.
    if (wanted != mode && ::chmod(path.c_str(), wanted) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

int OpenFileForWriting(const std::string& path, int flags, mode_t mode)
{
    const int access = flags & O_ACCMODE;
    if (access != O_WRONLY && access != O_RDWR) return FailWithErrno(EINVAL);

    const bool create = (flags & O_CREAT) != 0;
    const bool truncate = (flags & O_TRUNC) != 0;
    // Without O_CREAT, O_EXCL and O_TRUNC the first open neither creates nor empties the file.
    const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_CLOEXEC;

    if (create && (flags & O_EXCL) != 0) {
        const int fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, mode);
        return fd >= 0 ? fd : FailWithErrno(errno);
    }

    // Open an existing file without truncating, look at it, then truncate;
    // otherwise create it exclusively. A file that appears or vanishes in
    // between sends us round again; a name that keeps doing so is a dangling
    // symbolic link, through which nothing is created.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::open(path.c_str(), base);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                const int err = errno;
                ::close(fd);
                return FailWithErrno(err);
            }
            // Even when open succeeded (for example as root), a file with no write bits fails with
            // EACCES.
            if (IsReadOnlyMode(st.st_mode)) {
                ::close(fd);
                return FailWithErrno(EACCES);
            }
            // Truncation comes after the read-only check and touches only regular files.
            if (truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
                const int err = errno;
                ::close(fd);
                return FailWithErrno(err);
            }
            return fd;
        }
        if (errno != ENOENT || !create) return FailWithErrno(errno);

        fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, mode);
        if (fd >= 0) return fd;
        // EEXIST means the file appeared since the first open, so the loop tries again.
        if (errno != EEXIST) return FailWithErrno(errno);
    }
    // Sixteen rounds of appearing and vanishing end in ENOENT.
    return FailWithErrno(ENOENT);
}

}  // namespace vmplat
