// A POSIX file descriptor owned by a scope, and whole transfers on it: reads
// and writes that go on over interruptions and short transfers.
#pragma once

#include "platform/WinTypes.h"

#include <sys/stat.h>

#include <cstddef>
#include <vector>

namespace vmplat {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~UniqueFd() { Reset(); }

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Reset(int fd = -1);
    // Gives the descriptor up to the caller, who closes it.
    int Release();

private:
    int m_fd;
};

// 0, or the errno of the failing call.
int WriteAllToFd(int fd, const void* data, std::size_t size);
// Appends everything up to the end of the file; 0 or the errno.
int ReadAllFromFd(int fd, std::vector<BYTE>& out);

// For a descriptor opened with O_NONBLOCK, so that a FIFO opened without
// waiting for its other end: a regular file gets ERROR_SUCCESS and its
// O_NONBLOCK taken off again; anything else ERROR_ACCESS_DENIED (what
// Windows answers for a folder), or the error of fstat. info, when given,
// receives the file's status.
DWORD KeepOnlyRegularFile(int fd, struct stat* info = nullptr);

}  // namespace vmplat
