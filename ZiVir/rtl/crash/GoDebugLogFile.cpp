/*
 * Appends crash reports to a debug log without following symbolic links. Open opens the folder as
 * a descriptor, takes the writers' lock file through it, then opens or creates the log relative to
 * that folder with O_APPEND. Writes loop until every byte is out. Close undoes this in reverse: it
 * closes the log, removing it when this object created it and it stayed empty, releases the lock
 * and closes the folder. The free functions take plain descriptors and names, so the
 * signal-handler writer can run the same sequence without the class.
 */
#include "ZiVir/rtl/crash/GoDebugLogFile.h"

#include "platform/OpenRegularFile.h"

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
    vmplat::UniqueFd fd;
    if (vmplat::OpenRegularFileAt(folderFd, kGoDebugLogLockName, O_RDWR | O_CREAT, 0600, fd) != ERROR_SUCCESS)
        return -1;
    // Polls a non-blocking flock every 10 ms instead of blocking, so the wait ends after about
    // kGoDebugLogLockWaitMs (2000 ms, roughly 200 tries); any error other than a busy lock or an
    // interruption stops it at once.
    for (int waited = 0;; waited += kLockPollMs) {
        // Release hands the descriptor to the caller; on every other path the UniqueFd closes it.
        if (flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) return fd.Release();
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kGoDebugLogLockWaitMs) break;
        const timespec pause{0, kLockPollMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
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
    constexpr int kFlags = O_WRONLY | O_APPEND;
    *created = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        vmplat::UniqueFd fd;
        // O_EXCL tells a new file from an existing one, and that flag is what later lets
        // GoDebugLogFinish remove only a file this writer made.
        DWORD error = vmplat::OpenRegularFileAt(folderFd, name, kFlags | O_CREAT | O_EXCL, 0600, fd);
        if (error == ERROR_SUCCESS) {
            *created = true;
            return fd.Release();
        }
        if (error != ERROR_FILE_EXISTS) return -1;
        error = vmplat::OpenRegularFileAt(folderFd, name, kFlags, 0, fd);
        if (error == ERROR_SUCCESS) return fd.Release();
        // Removed between the two opens: try once more.
        if (error != ERROR_FILE_NOT_FOUND) return -1;
    }
    return -1;
}

bool GoDebugLogWrite(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        // An interrupted write is retried; a zero return counts as failure, so the loop cannot
        // spin.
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
    // The size is read before the close; when fstat fails the file counts as not empty and is
    // kept.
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
    // Needs an absolute path with a name after the last slash: "/var/log/" fails, while
    // "/var/log/a.log" splits into "/var/log/" and "a.log".
    if (m_path.empty() || m_path[0] != '/' || slash == m_path.size() - 1) return false;
    m_name = m_path.substr(slash + 1);
    const std::string folder = m_path.substr(0, slash + 1);
    vmplat::UniqueFd opened;
    if (vmplat::OpenFolderWithoutLinks(folder, false, 0, opened) != ERROR_SUCCESS) return false;
    m_folder = opened.Release();
    // A lock that cannot be had does not stop the open: m_lock stays -1 and the file is still
    // opened.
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
    // The leading empty line parts this report from the one before it, and building the whole text
    // first hands it to a single GoDebugLogWrite.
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
    // The first vsnprintf, on a copy of the arguments, only measures; the second formats into a
    // buffer one byte longer for the terminator, which is not written to the file.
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
    // The log file is closed before the lock is released, and the folder descriptor last, because
    // removing the empty file still needs the folder.
    GoDebugLogFinish(m_file, m_folder, m_name.c_str(), m_created);
    m_file = -1;
    m_created = false;
    GoDebugLogUnlock(m_lock);
    m_lock = -1;
    CloseFd(m_folder);
    m_folder = -1;
}
