#include "encryption/erase/BmSecureDeleteFile.h"

#include "encryption/erase/Bm_DoD_Erase.h"
#include "platform/FileAttributes.h"
#include "platform/ShareLock.h"
#include "platform/TextConv.h"
#include "platform/Volume.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// The method used when the caller passes none.
CBm_DoD_Erase g_defaultMethod(0);

std::function<void(const std::string&)>& BeforeUnlinkHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

bool FailWithErrno(int err)
{
    vmplat::SetLastErrorFromErrno(err);
    return false;
}

bool FailWith(DWORD error)
{
    SetLastError(error);
    return false;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

    bool Close() { return ::close(Release()) == 0 || FailWithErrno(errno); }

private:
    int m_fd;
};

// Only regular files are erased, and only when no other opener of ours holds
// them: the same lock our other openers take. File systems without locks are
// erased unlocked.
bool CheckErasable(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FailWithErrno(errno);
    if (!S_ISREG(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    const DWORD error = vmplat::LockShareMode(fd, true);
    return error == ERROR_SUCCESS || FailWith(error);
}

// Opens the file for writing only, bypassing the page cache where the file
// system allows it, each write durable before it returns. -1 with the last
// error set when refused.
int OpenForErasing(const std::string& path)
{
    // No symbolic links: the target would be overwritten but only the link
    // deleted. Non-blocking, so that a FIFO fails instead of waiting for a
    // reader.
    constexpr int kFlags = O_WRONLY | O_DSYNC | O_NOFOLLOW | O_NONBLOCK;
    int fd = vmplat::OpenFileForWriting(path, kFlags | O_DIRECT);
    // File systems without direct I/O get synchronous writes through the cache.
    if (fd < 0 && errno == EINVAL) fd = vmplat::OpenFileForWriting(path, kFlags);
    if (fd < 0) return -1;

    FileDescriptor file(fd);
    return CheckErasable(fd) ? file.Release() : -1;
}

// One cluster of the file's volume: the file system's block size, made a
// whole number of the device's sectors.
bool GetClusterSize(int fd, const std::string& path, DWORD& size)
{
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0) return FailWithErrno(errno);
    const std::uint64_t sector = vmplat::GetSectorSizeForPath(path);
    const std::uint64_t block = vfs.f_bsize != 0 ? vfs.f_bsize : sector;
    const std::uint64_t cluster = (block + sector - 1) / sector * sector;
    if (cluster > std::numeric_limits<DWORD>::max()) return FailWith(ERROR_NOT_SUPPORTED);
    size = static_cast<DWORD>(cluster);
    return true;
}

bool WriteAt(int fd, const BYTE* data, DWORD size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return FailWithErrno(errno);
        }
        if (written == 0) return FailWith(ERROR_DISK_FULL);
        data += written;
        size -= static_cast<DWORD>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

// Every pass over the whole file, in whole buffers from offset 0; the first
// failing write ends all passes.
bool Overwrite(int fd, const std::string& path, IBmSecureDeleteMethod& method)
{
    // What other writers left in the cache must not land on the passes later.
    if (::fsync(fd) != 0) return FailWithErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FailWithErrno(errno);
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);

    DWORD blockSize = method.GetBufferSize();
    if (blockSize == 0 && !GetClusterSize(fd, path, blockSize)) return false;
    const BYTE* buffer = method.GetBuffer(blockSize);
    if (buffer == nullptr) return FailWith(ERROR_NOT_ENOUGH_MEMORY);

    while (method.NextPass()) {
        for (std::uint64_t offset = 0; offset < fileSize; offset += blockSize) {
            if (!WriteAt(fd, buffer, blockSize, offset)) return false;
        }
    }
    return !method.Failed() || FailWith(ERROR_GEN_FAILURE);
}

// Removes the name, as closing a delete-on-close handle would, but only while
// it still names the file that was overwritten.
bool UnlinkErased(int fd, const std::string& path)
{
    if (const auto& hook = BeforeUnlinkHook()) hook(path);
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0) return FailWithErrno(errno);
    if (::lstat(path.c_str(), &named) != 0) return FailWithErrno(errno);
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return FailWith(ERROR_FILE_NOT_FOUND);
    return ::unlink(path.c_str()) == 0 || FailWithErrno(errno);
}

}  // namespace

bool BmSecureDeleteFile(const std::wstring& path, IBmSecureDeleteMethod* method)
{
    const std::string narrowPath = vmplat::WideToUtf8(path);
    FileDescriptor file(OpenForErasing(narrowPath));
    if (file.Get() < 0) return false;

    const bool written = Overwrite(file.Get(), narrowPath, method != nullptr ? *method : g_defaultMethod);
    const DWORD writeError = GetLastError();
    const bool unlinked = UnlinkErased(file.Get(), narrowPath);
    const bool closed = file.Close();
    if (!written) return FailWith(writeError);
    return unlinked && closed;
}

void SetBmSecureDeleteBeforeUnlinkHook(std::function<void(const std::string& path)> hook)
{
    BeforeUnlinkHook() = std::move(hook);
}
