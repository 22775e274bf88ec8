#include "ZiVir/rtl/crash/GoDebugLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <vector>

namespace {

constexpr int kLockPollMs = 10;

void CloseFd(int fd)
{
    if (fd >= 0) close(fd);
}

}  // namespace

int GoDebugLogLock(int folderFd)
{
    const int fd = openat(folderFd, kGoDebugLogLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    for (int waited = 0;; waited += kLockPollMs) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kGoDebugLogLockWaitMs) break;
        const timespec pause{0, kLockPollMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
    close(fd);
    return -1;
}

void GoDebugLogUnlock(int lockFd)
{
    if (lockFd < 0) return;
    flock(lockFd, LOCK_UN);
    close(lockFd);
}

int GoDebugLogOpen(int folderFd, const char* name, bool* created)
{
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    *created = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = openat(folderFd, name, kFlags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            *created = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
        fd = openat(folderFd, name, kFlags);
        if (fd >= 0) return fd;
        // Removed between the two opens: try once more.
        if (errno != ENOENT) return -1;
    }
    return -1;
}

bool GoDebugLogWrite(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void GoDebugLogFinish(int fd, int folderFd, const char* name, bool created)
{
    if (fd < 0) return;
    struct stat status {};
    const bool empty = fstat(fd, &status) == 0 && status.st_size == 0;
    close(fd);
    if (created && empty) unlinkat(folderFd, name, 0);
}

CGoDebugLogFile::~CGoDebugLogFile() { Close(); }

bool CGoDebugLogFile::Open(const char* path)
{
    Close();
    m_path = path != nullptr ? path : "";
    const std::size_t slash = m_path.rfind('/');
    if (m_path.empty() || m_path[0] != '/' || slash == m_path.size() - 1) return false;
    m_name = m_path.substr(slash + 1);
    const std::string folder = m_path.substr(0, slash + 1);
    m_folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) return false;
    m_lock = GoDebugLogLock(m_folder);
    m_file = GoDebugLogOpen(m_folder, m_name.c_str(), &m_created);
    if (m_file < 0) {
        Close();
        return false;
    }
    return true;
}

bool CGoDebugLogFile::WriteLines(const CGoStringStream& stream)
{
    if (!IsOpen()) return false;
    std::string text = "\n";
    for (const std::string& line : stream.GetLines()) {
        text += line;
        text += '\n';
    }
    return GoDebugLogWrite(m_file, text.data(), text.size());
}

bool CGoDebugLogFile::Printf(const char* format, ...)
{
    if (!IsOpen() || format == nullptr) return false;
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    bool written = false;
    if (length >= 0) {
        std::vector<char> text(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        written = GoDebugLogWrite(m_file, text.data(), static_cast<std::size_t>(length));
    }
    va_end(arguments);
    return written;
}

void CGoDebugLogFile::Close()
{
    GoDebugLogFinish(m_file, m_folder, m_name.c_str(), m_created);
    m_file = -1;
    m_created = false;
    GoDebugLogUnlock(m_lock);
    m_lock = -1;
    CloseFd(m_folder);
    m_folder = -1;
}
