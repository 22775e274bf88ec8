#include "encryption/erase/BmSecureDeleteFile.h"

#include "encryption/erase/BmDefaultSecureDeleteMethod.h"
#include "platform/AlignedBuffer.h"
#include "platform/FileAttributes.h"
#include "platform/ShareLock.h"
#include "platform/TextConv.h"
#include "platform/Volume.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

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
// system allows it. -1 with the last error set when refused.
int OpenForErasing(const std::string& path)
{
    // No symbolic links: the target would be overwritten but only the link
    // deleted. Non-blocking, so that a FIFO fails instead of waiting for a
    // reader. No O_DSYNC: a flush per pass makes the passes durable at a
    // fraction of the cost of waiting for the device on every write.
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK;
    int fd = vmplat::OpenFileForWriting(path, kFlags | O_DIRECT);
    // File systems without direct I/O get buffered writes.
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

bool WriteAt(int fd, const BYTE* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return FailWithErrno(errno);
        }
        if (written == 0) return FailWith(ERROR_DISK_FULL);
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

// What a pass writes: the method's pattern repeated to at least
// kMinWriteSize, so that a pass takes a few large writes instead of one per
// cluster. A pattern that is already that large is written as it is.
class PassBuffer {
public:
    static constexpr std::size_t kMinWriteSize = 1u << 20;

    explicit PassBuffer(DWORD unit) : m_unit(unit), m_size((kMinWriteSize + unit - 1) / unit * unit) {}

    // False when the memory cannot be had.
    bool Allocate()
    {
        if (m_size == m_unit) return true;
        m_buffer = vmplat::MakeAlignedBuffer(m_size);
        return m_buffer != nullptr;
    }

    // The pattern of one unit, repeated over the whole buffer.
    const BYTE* Fill(const BYTE* pattern)
    {
        if (!m_buffer) return pattern;
        for (std::size_t offset = 0; offset < m_size; offset += m_unit)
            std::memcpy(m_buffer.get() + offset, pattern, m_unit);
        return m_buffer.get();
    }

    std::size_t Size() const { return m_size; }

private:
    std::size_t m_unit;
    std::size_t m_size;
    vmplat::AlignedBuffer m_buffer;
};

// One pass: the pattern from offset 0 up to length, then on the device before
// the caller starts the next pattern or unlinks the file.
bool WriteFilePass(int fd, const BYTE* data, std::size_t dataSize, std::uint64_t length)
{
    for (std::uint64_t offset = 0; offset < length; offset += dataSize) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(dataSize, length - offset));
        if (!WriteAt(fd, data, size, offset)) return false;
    }
    return ::fdatasync(fd) == 0 || FailWithErrno(errno);
}

// Every pass over the whole file from offset 0, up to the end of its last
// write unit (the method's buffer size, else one cluster); the first failing
// write ends all passes.
bool Overwrite(int fd, const std::string& path, IBmSecureDeleteMethod& method)
{
    // What other writers left in the cache must not land on the passes later.
    if (::fsync(fd) != 0) return FailWithErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FailWithErrno(errno);
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);

    DWORD unit = method.GetBufferSize();
    if (unit == 0 && !GetClusterSize(fd, path, unit)) return false;
    const std::uint64_t length = (fileSize + unit - 1) / unit * unit;
    const BYTE* pattern = method.GetBuffer(unit);
    if (pattern == nullptr) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    PassBuffer passBuffer(unit);
    if (!passBuffer.Allocate()) return FailWith(ERROR_NOT_ENOUGH_MEMORY);

    while (method.NextPass()) {
        if (!WriteFilePass(fd, passBuffer.Fill(pattern), passBuffer.Size(), length)) return false;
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

    const bool written = Overwrite(file.Get(), narrowPath, method != nullptr ? *method : BmDefaultSecureDeleteMethod());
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
