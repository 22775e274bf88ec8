/*
 * Implements the owning descriptor, whole reads and writes that retry after EINTR and short
 * transfers, and a check that accepts only regular files and returns them to blocking mode.
 */
#include "platform/FileDescriptor.h"

#include "platform/WinError.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace vmplat {

void UniqueFd::Reset(int fd)
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

int UniqueFd::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

int WriteAllToFd(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    std::size_t done = 0;
    while (done < size) {
        // A short write sends the rest next time, e.g. 10000 bytes written as 8192 then 1808.
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int ReadAllFromFd(int fd, std::vector<BYTE>& out)
{
    BYTE buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        // On a later failure, bytes already read stay appended to out.
        out.insert(out.end(), buffer, buffer + n);
    }
}

DWORD KeepOnlyRegularFile(int fd, struct stat* info)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0) return Win32ErrorFromErrno(errno);
    // The status is copied before the type test, so a caller gets it even for a refused file.
    if (info != nullptr) *info = status;
    if (!S_ISREG(status.st_mode)) return ERROR_ACCESS_DENIED;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

}  // namespace vmplat
