/*
 * Implements ShellFolder binding and its write-only ShellStream over a POSIX descriptor.
 * BindToStream checks the item name, opens the file, and hands over a stream only for a regular
 * file. The stream maps Seek onto lseek and Commit onto fdatasync, and turns errno into HRESULTs.
 */
#include "platform/ShellFolder.h"

#include "platform/FileAttributes.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace vmplat {
namespace {

// One name inside the folder: anything that could reach elsewhere, such as "..", a separator, or
// an embedded NUL that would cut the path short, is refused.
bool IsItemName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

HRESULT ShellStream::Seek(std::int64_t move, STREAM_SEEK origin, std::uint64_t* position)
{
    int whence = SEEK_SET;
    switch (origin) {
    case STREAM_SEEK_SET: whence = SEEK_SET; break;
    case STREAM_SEEK_CUR: whence = SEEK_CUR; break;
    case STREAM_SEEK_END: whence = SEEK_END; break;
    default: return E_INVALIDARG;
    }
    // The assert makes the cast from the signed 64-bit move lossless; a negative result from lseek
    // means failure.
    static_assert(std::numeric_limits<off_t>::max() >= std::numeric_limits<std::int64_t>::max());
    const off_t reached = ::lseek(m_fd.Get(), static_cast<off_t>(move), whence);
    if (reached < 0) return HResultFromErrno(errno);
    if (position != nullptr) *position = static_cast<std::uint64_t>(reached);
    return S_OK;
}

HRESULT ShellStream::Write(const void* data, std::size_t size)
{
    const int error = WriteAllToFd(m_fd.Get(), data, size);
    return error == 0 ? S_OK : HResultFromErrno(error);
}

HRESULT ShellStream::Commit() { return ::fdatasync(m_fd.Get()) == 0 ? S_OK : HResultFromErrno(errno); }

HRESULT ShellFolder::BindToStream(const std::wstring& item, std::unique_ptr<ShellStream>& stream) const
{
    const std::string name = WideToUtf8(item);
    if (!IsItemName(name)) return E_INVALIDARG;

    // Never through a link at the name, whose target would be overwritten;
    // non-blocking, so that a FIFO fails instead of waiting for a reader.
    const int fd = OpenFileForWriting(m_path + "/" + name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return HRESULT_FROM_WIN32(GetLastError());
    // The descriptor is owned by the stream from here on, so each early return below closes it.
    auto opened = std::make_unique<ShellStream>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return HResultFromErrno(errno);
    // A non-regular file, such as a folder or a device, is refused as access denied; a link never
    // gets here because of O_NOFOLLOW.
    if (!S_ISREG(st.st_mode)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    stream = std::move(opened);
    return S_OK;
}

}  // namespace vmplat
