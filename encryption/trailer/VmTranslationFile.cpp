/*
 * Wraps one descriptor for the translation engine, either opened under a share-mode lock or
 * created fresh. Every change goes to the test observer first and then to the system call, with
 * EINTR retried. Before each change the object records whether the file still matches m_left, the
 * stamp of size, change and modification time taken at open or after this object's last change.
 * Afterwards FollowOwnChange re-marks and re-stamps the file only in that case, so CheckUnchanged
 * can detect writers that take no lock. Static helpers handle removal, folder flushes and
 * existence checks by path.
 */
#include "encryption/trailer/VmTranslationFile.h"

#include "encryption/trailer/VmOwnWriteMark.h"
#include "platform/FileAttributes.h"
#include "platform/FileDescriptor.h"
#include "platform/OtherWriters.h"
#include "platform/ShareLock.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// Atomic because reads on a second thread consult the observer while a test may be setting it; the
// acquire load pairs with the release store in SetObserverForTest.
std::atomic<IVmTranslationFileObserver*> g_observer{nullptr};

// The zeros a growing file is given are written this many at a time.
constexpr LONGLONG kGrowPiece = 64 * 1024;

HRESULT LastErrno() { return vmplat::HResultFromErrno(errno); }

IVmTranslationFileObserver* Observer() { return g_observer.load(std::memory_order_acquire); }

// A name with no slash lives in the current folder, and one directly under the root lives in "/":
// "a/b/c" gives "a/b" and "/c" gives "/".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

void CVmTranslationFile::SetObserverForTest(IVmTranslationFileObserver* observer)
{
    g_observer.store(observer, std::memory_order_release);
}

CVmTranslationFile::~CVmTranslationFile() { Close(); }

HRESULT CVmTranslationFile::Open(const std::string& path, Access access)
{
    // Closing first means a reused object drops its previous descriptor and lock before anything
    // else can fail.
    Close();
    const bool write = access == Access::ReadWrite;
    // Another program may write the file without any lock of ours; a writer
    // shares the file with readers only.
    if (write) {
        // The check runs on the path before the open, and only for writers. Its Windows error is
        // both set as the last error and returned as an HRESULT.
        if (const DWORD error = vmplat::CheckNoOtherWriter(path); error != ERROR_SUCCESS) {
            SetLastError(error);
            return HRESULT_FROM_WIN32(error);
        }
    }
    // Never through a link at the name, and non-blocking, so that a FIFO is
    // refused below instead of waiting for a writer; the flag is taken off
    // again for the regular file.
    int fd = -1;
    do {
        fd = write ? vmplat::OpenFileForWriting(path, O_RDWR | O_NONBLOCK | O_NOFOLLOW)
                   : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // A link, and special files (a socket, a device without its hardware),
    // refuse the open itself this way.
    if (fd < 0 && (errno == ENXIO || errno == ELOOP)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    if (fd < 0) return LastErrno();

    struct stat info {};
    DWORD error = vmplat::KeepOnlyRegularFile(fd, &info);
    // The type check comes before the lock, so a file that is not regular is closed without ever
    // being locked. On either failure the descriptor is closed here, because m_fd has not been set
    // yet.
    if (error == ERROR_SUCCESS) error = vmplat::LockShareMode(fd, write);
    if (error != ERROR_SUCCESS) {
        ::close(fd);
        SetLastError(error);
        return HRESULT_FROM_WIN32(error);
    }
    m_fd = fd;
    m_path = path;
    // The stat that KeepOnlyRegularFile filled in becomes the baseline that CheckUnchanged
    // compares against.
    m_left = {info.st_size, info.st_ctim, info.st_mtim};
    return S_OK;
}

HRESULT CVmTranslationFile::Create(const std::string& path)
{
    Close();
    if (IVmTranslationFileObserver* observer = Observer()) {
        // The observer may refuse the creation before anything touches the device. Close has
        // already run, so a refused Create leaves the object closed.
        if (const HRESULT hr = observer->OnCreate(path); FAILED(hr)) return hr;
    }
    int fd = -1;
    do {
        // O_EXCL together with O_NOFOLLOW makes any existing name, a dangling link included, fail
        // with EEXIST instead of being opened or truncated.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == EEXIST ? HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) : LastErrno();
    m_fd = fd;
    m_path = path;
    // A file this object has just made carries no foreign change, so the stamp is taken
    // unconditionally. No mark is set, because Close has reset it.
    FollowOwnChange(true);
    return S_OK;
}

void CVmTranslationFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    // Resetting the stamp and the mark means a reopened file starts unmarked and is compared only
    // against its new open.
    m_left = {};
    m_mark.reset();
}

HRESULT CVmTranslationFile::GetSize(LONGLONG& size) const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) return LastErrno();
    size = info.st_size;
    return S_OK;
}

HRESULT CVmTranslationFile::GetLinkCount(DWORD& links) const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) return LastErrno();
    links = static_cast<DWORD>(info.st_nlink);
    return S_OK;
}

HRESULT CVmTranslationFile::GetState(struct statx& state) const
{
    // An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself. The birth time
    // is asked for but is only filled where the file system keeps one.
    if (::statx(m_fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &state) != 0) return LastErrno();
    return S_OK;
}

HRESULT CVmTranslationFile::TakeStamp(Stamp& stamp) const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) return LastErrno();
    stamp = {info.st_size, info.st_ctim, info.st_mtim};
    return S_OK;
}

HRESULT CVmTranslationFile::CheckUnchanged() const
{
    Stamp now;
    const HRESULT hr = TakeStamp(now);
    if (FAILED(hr)) return hr;
    // Nanoseconds are compared too. Where times are coarse, it is the mark set through
    // MarkOwnWrites that makes a same-second foreign write show up here.
    const bool same =
        now.size == m_left.size && SameTime(now.changed, m_left.changed) && SameTime(now.modified, m_left.modified);
    return same ? S_OK : HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
}

// A failure to stat also counts as a change.
bool CVmTranslationFile::IsUnchanged() const { return CheckUnchanged() == S_OK; }

void CVmTranslationFile::MarkOwnWrites(const timespec& mark)
{
    // The match is checked before the mark is stored. If someone else has already changed the
    // file, the mark is kept for later but is neither set nor stamped now, so the foreign change
    // stays visible.
    const bool unchanged = IsUnchanged();
    m_mark = mark;
    FollowOwnChange(unchanged);
}

void CVmTranslationFile::FollowOwnChange(bool unchangedBefore)
{
    if (!unchangedBefore) return;
    // Refused once, the mark is refused every time: the file stays as the
    // change left it, and is checked by its stamp as before.
    if (m_mark && !VmMarkOwnWrite(m_fd, *m_mark)) m_mark.reset();
    // A stamp that cannot be taken stays as it was, and the check reports a
    // change.
    TakeStamp(m_left);
}

int CVmTranslationFile::ReadErrno(LONGLONG offset, BYTE* buffer, DWORD count, DWORD& read) const
{
    read = 0;
    if (IVmTranslationFileObserver* observer = Observer()) {
        // The observer's errno stands in for a device failure before any byte is read, leaving
        // read at 0.
        if (const int error = observer->OnReadErrno(m_path, offset, count); error != 0) return error;
    }
    while (read < count) {
        // pread may return fewer bytes than asked, and the loop resumes where it stopped. As a
        // result, read falls short only when pread returns 0 at the end of the file.
        const ssize_t n = ::pread(m_fd, buffer + read, count - read, offset + read);
        if (n > 0) {
            read += static_cast<DWORD>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

HRESULT CVmTranslationFile::ReadAt(LONGLONG offset, BYTE* buffer, DWORD count, DWORD& read) const
{
    const int error = ReadErrno(offset, buffer, count, read);
    return error == 0 ? S_OK : vmplat::HResultFromErrno(error);
}

HRESULT CVmTranslationFile::ReadExactlyAt(LONGLONG offset, BYTE* buffer, DWORD count) const
{
    bool unreadable = false;
    return ReadExactlyAt(offset, buffer, count, unreadable);
}

HRESULT CVmTranslationFile::ReadExactlyAt(LONGLONG offset, BYTE* buffer, DWORD count, bool& unreadable) const
{
    DWORD read = 0;
    const int error = ReadErrno(offset, buffer, count, read);
    // Only EIO marks the bytes themselves as unreadable. A short read at the end of the file
    // returns ERROR_READ_FAULT with unreadable left false.
    unreadable = error == EIO;
    if (error != 0) return vmplat::HResultFromErrno(error);
    return read == count ? S_OK : HRESULT_FROM_WIN32(ERROR_READ_FAULT);
}

HRESULT CVmTranslationFile::WriteAt(LONGLONG offset, const BYTE* data, DWORD count)
{
    if (IVmTranslationFileObserver* observer = Observer()) {
        if (const HRESULT hr = observer->OnWrite(m_path, offset, data, count); FAILED(hr)) return hr;
    }
    // The match is taken before writing so that FollowOwnChange knows whether the file was only
    // ours going in. A failed or short write returns without following, so the stamp stays behind
    // and later checks report a change.
    const bool unchanged = IsUnchanged();
    DWORD written = 0;
    while (written < count) {
        const ssize_t n = ::pwrite(m_fd, data + written, count - written, offset + written);
        if (n > 0) {
            written += static_cast<DWORD>(n);
        } else if (n == 0) {
            // A return of 0 for a nonzero count would make the loop spin forever, so it becomes a
            // write fault.
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        } else if (errno != EINTR) {
            return LastErrno();
        }
    }
    FollowOwnChange(unchanged);
    return S_OK;
}

HRESULT CVmTranslationFile::SetEnd(LONGLONG size)
{
    if (IVmTranslationFileObserver* observer = Observer()) {
        if (const HRESULT hr = observer->OnSetEnd(m_path, size); FAILED(hr)) return hr;
    }
    const bool unchanged = IsUnchanged();
    while (::ftruncate(m_fd, size) != 0) {
        if (errno != EINTR) return LastErrno();
    }
    FollowOwnChange(unchanged);
    return S_OK;
}

HRESULT CVmTranslationFile::Reserve(LONGLONG offset, LONGLONG length)
{
    if (length <= 0) return S_OK;
    if (IVmTranslationFileObserver* observer = Observer()) {
        const HRESULT hr = observer->OnReserve(m_path, offset, length);
        // An observer's ERROR_NOT_SUPPORTED imitates a file system that cannot reserve. It yields
        // the same S_FALSE as EOPNOTSUPP below, without fallocate ever being called.
        if (hr == HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)) return S_FALSE;
        if (FAILED(hr)) return hr;
    }
    const bool unchanged = IsUnchanged();
    int result = 0;
    do {
        // FALLOC_FL_KEEP_SIZE allocates blocks, possibly past the end, without moving st_size, so
        // readers still see the old length.
        result = ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, offset, length);
    } while (result != 0 && errno == EINTR);
    // errno is saved at this point because the fstat and futimens calls inside FollowOwnChange may
    // overwrite it.
    const int error = errno;
    // Followed whatever the answer: on ext2, ext3 and ext4 without extents
    // the refused call still moves the file's change time.
    FollowOwnChange(unchanged);
    if (result == 0) return S_OK;
    if (error == EOPNOTSUPP || error == ENOSYS) return S_FALSE;
    return vmplat::HResultFromErrno(error);
}

HRESULT CVmTranslationFile::GrowWithZeros(LONGLONG size)
{
    LONGLONG offset = 0;
    HRESULT hr = GetSize(offset);
    if (FAILED(hr) || offset >= size) return hr;
    // Growing from 10000 to 150000 bytes uses one 65536-byte zero buffer for writes of 65536 at
    // 10000, 65536 at 75536 and 8928 at 141072. Each write goes through WriteAt, so it is observed
    // and followed like any other write.
    const std::vector<BYTE> zeros(static_cast<std::size_t>(std::min<LONGLONG>(size - offset, kGrowPiece)), 0);
    while (SUCCEEDED(hr) && offset < size) {
        const auto count = static_cast<DWORD>(std::min<LONGLONG>(size - offset, kGrowPiece));
        hr = WriteAt(offset, zeros.data(), count);
        offset += count;
    }
    return hr;
}

bool CVmTranslationFile::IsGrowthEnd(LONGLONG from, LONGLONG to, LONGLONG size)
{
    // From 10000 to 200000: a size of 75536 is a piece end, since 65536 % 65536 is 0; 12288 is a
    // page boundary; 200000 is the target. A size of 10000 or less is never a growth end, because
    // nothing had been written yet.
    return size > from && size <= to && (size == to || (size - from) % kGrowPiece == 0 || size % kPageSize == 0);
}

HRESULT CVmTranslationFile::Flush()
{
    if (IVmTranslationFileObserver* observer = Observer()) {
        if (const HRESULT hr = observer->OnFlush(m_path); FAILED(hr)) return hr;
    }
    // fdatasync flushes the data and the size, but may skip metadata such as timestamps that
    // reading the data back does not need.
    while (::fdatasync(m_fd) != 0) {
        if (errno != EINTR) return LastErrno();
    }
    return S_OK;
}

void CVmTranslationFile::StartWriteback(LONGLONG offset, LONGLONG count) const
{
    // A count of 0 would ask sync_file_range for everything up to the end of the file, so counts
    // that are not positive do nothing.
    if (count <= 0) return;
    // Without support (or on an error) the bytes simply go with the flush.
    while (::sync_file_range(m_fd, offset, count, SYNC_FILE_RANGE_WRITE) != 0 && errno == EINTR) {
    }
}

HRESULT CVmTranslationFile::Remove(const std::string& path)
{
    if (IVmTranslationFileObserver* observer = Observer()) {
        if (const HRESULT hr = observer->OnRemove(path); FAILED(hr)) return hr;
    }
    // unlink removes a symbolic link itself, not its target.
    return ::unlink(path.c_str()) == 0 ? S_OK : LastErrno();
}

HRESULT CVmTranslationFile::FlushFolderOf(const std::string& path)
{
    const std::string folder = FolderOf(path);
    if (IVmTranslationFileObserver* observer = Observer()) {
        if (const HRESULT hr = observer->OnFlushFolder(folder); FAILED(hr)) return hr;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastErrno();
    HRESULT hr = S_OK;
    // The directory's own descriptor is flushed so that entries created or removed in it persist.
    // It is closed whatever the outcome.
    while (::fsync(fd) != 0) {
        // Folders of some file systems cannot be flushed; their entries are
        // written with the files.
        if (errno == EINVAL || errno == EROFS) break;
        if (errno != EINTR) {
            hr = LastErrno();
            break;
        }
    }
    ::close(fd);
    return hr;
}

bool CVmTranslationFile::Exists(const std::string& path)
{
    struct stat info {};
    // lstat reports on the name itself, so a symbolic link counts as existing even when its target
    // is gone, matching Create's refusal of such names.
    return ::lstat(path.c_str(), &info) == 0;
}
