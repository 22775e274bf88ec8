#include "ZiVir/rtl/file/GoFile.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "platform/FileDescriptor.h"
#include "platform/OpenRegularFile.h"
#include "platform/ShareLock.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Takes the share-mode lock: readers share the file with each other, a writer
// with nobody. File systems without locks are used unlocked.
bool LockShared(int fd, int mode, DWORD& error)
{
    error = vmplat::LockShareMode(fd, mode != CGoFile::kModeRead);
    return error == ERROR_SUCCESS;
}

// What a Windows open refuses beyond the system's own checks and the regular
// file's: writing to a read-only file (without write permission bits), also
// for root.
bool CheckOpened(int fd, int mode, DWORD& error)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = vmplat::Win32ErrorFromErrno(errno);
        return false;
    }
    if (mode == CGoFile::kModeWrite && (info.st_mode & 0222) == 0) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    // Created or truncated only once no other opener holds the file.
    if (mode == CGoFile::kModeWrite && S_ISREG(info.st_mode) && info.st_size != 0 && ftruncate(fd, 0) != 0) {
        error = vmplat::Win32ErrorFromErrno(errno);
        return false;
    }
    return true;
}

}  // namespace

CGoFile::CGoFile() : m_buffer(new BYTE[kBufferSize]) {}

CGoFile::~CGoFile() { Close(); }

int CGoFile::Open(const char* path, int mode) { return OpenPath(path ? path : "", mode); }

int CGoFile::Open(const wchar_t* path, int mode) { return OpenPath(path ? vmplat::WideToUtf8(path) : "", mode); }

int CGoFile::OpenPath(const std::string& path, int mode)
{
    if (m_fd >= 0) Close();
    m_path = path;
    m_mode = mode;
    m_filled = 0;
    m_cursor = 0;
    m_position = 0;
    m_error = 1;
    if (mode != kModeRead && mode != kModeWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return m_error;
    }
    // The files of this class are the program's own documents and settings:
    // a regular file only, never through a link at the name, and a FIFO is
    // refused instead of waited on (anything but a regular file counts as a
    // folder does on Windows).
    vmplat::UniqueFd fd;
    DWORD error = vmplat::OpenRegularFileAt(AT_FDCWD, m_path.c_str(), mode == kModeRead ? O_RDONLY : O_WRONLY | O_CREAT,
                                            0666, fd);
    if (error == ERROR_SUCCESS && LockShared(fd.Get(), mode, error)) CheckOpened(fd.Get(), mode, error);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return m_error;
    }
    posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    m_fd = fd.Release();
    m_error = 0;
    return m_error;
}

DWORD CGoFile::ReadFully(void* buffer, DWORD count)
{
    DWORD done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, static_cast<BYTE*>(buffer) + done, count - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0) vmplat::SetLastErrorFromErrno(errno);
            break;
        }
    }
    return done;
}

DWORD CGoFile::WriteFully(const void* data, DWORD count)
{
    DWORD done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, static_cast<const BYTE*>(data) + done, count - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            vmplat::SetLastErrorFromErrno(n < 0 ? errno : EIO);
            break;
        }
    }
    return done;
}

void CGoFile::SetErrorLogged()
{
    m_error = 1;
    GoLogErrorText("Write operation failed for file'", m_path, "'. Error code (", m_error, ").");
}

bool CGoFile::Refill()
{
    m_cursor = 0;
    m_filled = ReadFully(m_buffer.get(), kBufferSize);
    if (m_filled == 0) m_error = 1;
    return m_filled > 0;
}

DWORD CGoFile::Read(void* buffer, DWORD count)
{
    if (m_error || m_mode != kModeRead || m_fd < 0) return 0;
    BYTE* out = static_cast<BYTE*>(buffer);
    if (count > kBufferSize) {
        // Large requests bypass the buffer after what it still holds.
        const DWORD waiting = m_filled - m_cursor;
        std::memcpy(out, m_buffer.get() + m_cursor, waiting);
        m_filled = 0;
        m_cursor = 0;
        const DWORD direct = ReadFully(out + waiting, count - waiting);
        if (direct == 0) m_error = 1;
        m_position += waiting + direct;
        return waiting + direct;
    }
    DWORD done = 0;
    while (done < count) {
        if (m_cursor == m_filled && !Refill()) break;
        const DWORD n = std::min(count - done, m_filled - m_cursor);
        std::memcpy(out + done, m_buffer.get() + m_cursor, n);
        m_cursor += n;
        done += n;
    }
    m_position += done;
    return done;
}

DWORD CGoFile::Write(const void* data, DWORD count)
{
    if (m_error || m_mode != kModeWrite || m_fd < 0) return 0;
    const BYTE* in = static_cast<const BYTE*>(data);
    if (count > kBufferSize) {
        Flush();
        if (m_error) return 0;
        const DWORD written = WriteFully(in, count);
        if (written < count) SetErrorLogged();
        m_position += written;
        return written;
    }
    DWORD done = 0;
    while (done < count && !m_error) {
        const DWORD n = std::min(count - done, kBufferSize - m_cursor);
        std::memcpy(m_buffer.get() + m_cursor, in + done, n);
        m_cursor += n;
        done += n;
        if (m_cursor == kBufferSize) Flush();
    }
    m_position += done;
    return done;
}

void CGoFile::Flush()
{
    if (m_mode != kModeWrite || m_fd < 0) return;
    const DWORD waiting = m_cursor;
    m_cursor = 0;  // bytes that failed to reach the file are dropped
    if (WriteFully(m_buffer.get(), waiting) < waiting) SetErrorLogged();
}

void CGoFile::Close()
{
    if (m_fd < 0) return;
    Flush();
    // The descriptor is gone even when close reports an error, so it is never
    // retried; the error may be the last word on data written before.
    if (::close(m_fd) != 0) {
        vmplat::SetLastErrorFromErrno(errno);
        if (m_mode == kModeWrite) SetErrorLogged();
        else m_error = 1;
    }
    m_fd = -1;
    m_filled = 0;
    m_cursor = 0;
}

ULONGLONG CGoFile::GetSize64() const
{
    struct stat info {};
    if (m_fd < 0 || fstat(m_fd, &info) != 0) return 0;
    return static_cast<ULONGLONG>(info.st_size);
}

DWORD CGoFile::GetSize() const { return static_cast<DWORD>(GetSize64()); }

void CGoFile::SeekTo(LONGLONG distance, int whence)
{
    if (m_fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        m_error = 1;
        return;
    }
    if (m_mode == kModeWrite && m_cursor > 0) {
        Flush();
        if (m_error) return;  // the buffered bytes are lost: the failure stays visible
    }
    m_filled = 0;
    m_cursor = 0;
    const off_t reached = lseek(m_fd, static_cast<off_t>(distance), whence);
    if (reached < 0) {
        vmplat::SetLastErrorFromErrno(errno);
        m_error = 1;
        return;
    }
    m_position = static_cast<ULONGLONG>(reached);
    m_error = 0;
}

void CGoFile::Seek(LONG distance, int origin)
{
    switch (origin) {
    case 0: SeekTo(distance, SEEK_SET); break;
    case 1: SeekTo(static_cast<LONGLONG>(m_position) + distance, SEEK_SET); break;
    case 2: SeekTo(distance, SEEK_END); break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        m_error = 1;
        break;
    }
}

void CGoFile::Seek64(ULONGLONG offset)
{
    if (offset > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        m_error = 1;
        return;
    }
    SeekTo(static_cast<LONGLONG>(offset), SEEK_SET);
}

BOOL CGoFile::Delete()
{
    if (m_path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (::unlink(m_path.c_str()) != 0) {
        vmplat::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
