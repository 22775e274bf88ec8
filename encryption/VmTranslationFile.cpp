/*
 * Wraps one POSIX file descriptor for the translation work. Open checks that the file is regular
 * and takes a non-blocking flock, exclusive for writing and shared for reading. The positional
 * read, write and truncate calls retry when a signal interrupts them. Failures come back as
 * HRESULTs built from errno or from a Win32 error, and the descriptor is closed on reopen and on
 * destruction.
 */
#include "encryption/VmTranslationFile.h"

#include "platform/FileAttributes.h"
#include "platform/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

HRESULT LastErrno() { return vmplat::HResultFromErrno(errno); }

}  // namespace

CVmTranslationFile::~CVmTranslationFile() { Close(); }

HRESULT CVmTranslationFile::Open(const std::string& path, Access access)
{
    // Any descriptor already held is closed first, so the object holds at most one.
    Close();
    const bool write = access == Access::ReadWrite;
    int fd = -1;
    do {
        fd = write ? vmplat::OpenFileForWriting(path, O_RDWR) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastErrno();

    DWORD error = ERROR_SUCCESS;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = vmplat::Win32ErrorFromErrno(errno);
    } else if (!S_ISREG(info.st_mode)) {
        // Directories, devices and FIFOs are refused with access denied.
        error = ERROR_ACCESS_DENIED;
    } else if (::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
               errno != ENOSYS) {
        // File systems without locks are used unlocked.
        error = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : vmplat::Win32ErrorFromErrno(errno);
    }
    // A lock held elsewhere comes out as ERROR_SHARING_VIOLATION. On any failure the descriptor is
    // closed and the error is also set as the thread's last error.
    if (error != ERROR_SUCCESS) {
        ::close(fd);
        SetLastError(error);
        return HRESULT_FROM_WIN32(error);
    }
    m_fd = fd;
    return S_OK;
}

void CVmTranslationFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

HRESULT CVmTranslationFile::GetSize(LONGLONG& size) const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) return LastErrno();
    size = info.st_size;
    return S_OK;
}

HRESULT CVmTranslationFile::ReadAt(LONGLONG offset, BYTE* buffer, DWORD count, DWORD& read) const
{
    // Stops early only at end of file, so a read count below count means the file ended there.
    read = 0;
    while (read < count) {
        const ssize_t n = ::pread(m_fd, buffer + read, count - read, offset + read);
        if (n > 0) {
            read += static_cast<DWORD>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return LastErrno();
        }
    }
    return S_OK;
}

HRESULT CVmTranslationFile::ReadExactlyAt(LONGLONG offset, BYTE* buffer, DWORD count) const
{
    DWORD read = 0;
    const HRESULT hr = ReadAt(offset, buffer, count, read);
    if (FAILED(hr)) return hr;
    // A short read, such as 100 of 512 bytes, is ERROR_READ_FAULT.
    return read == count ? S_OK : HRESULT_FROM_WIN32(ERROR_READ_FAULT);
}

HRESULT CVmTranslationFile::WriteAt(LONGLONG offset, const BYTE* data, DWORD count)
{
    DWORD written = 0;
    while (written < count) {
        const ssize_t n = ::pwrite(m_fd, data + written, count - written, offset + written);
        if (n > 0) {
            written += static_cast<DWORD>(n);
        } else if (n == 0) {
            // Retrying a write that returned zero bytes could loop forever, so it is reported as
            // ERROR_WRITE_FAULT instead.
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        } else if (errno != EINTR) {
            return LastErrno();
        }
    }
    return S_OK;
}

HRESULT CVmTranslationFile::SetEnd(LONGLONG size)
{
    // Sets the file length either way: a shorter size cuts off the tail, a longer one extends the
    // file with zeros.
    while (::ftruncate(m_fd, size) != 0) {
        if (errno != EINTR) return LastErrno();
    }
    return S_OK;
}
