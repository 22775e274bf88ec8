#include "platform/FileDescriptor.h"

#include <unistd.h>
#include <cerrno>

namespace vmplat {

void UniqueFd::Reset(int fd)
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

int WriteAllToFd(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    std::size_t done = 0;
    while (done < size) {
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
        out.insert(out.end(), buffer, buffer + n);
    }
}

}  // namespace vmplat
