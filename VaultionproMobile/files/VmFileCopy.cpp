#include "VaultionproMobile/files/VmFileCopy.h"

#include "VaultionproMobile/files/VmDeviceNameRule.h"
#include "encryption/trailer/VmOwnWriteMark.h"
#include "platform/FileDescriptor.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

VmFileCopy Fail(int error)
{
    vmplat::SetLastErrorFromErrno(error);
    return VmFileCopy::NotMade;
}

// The destination's errors are told from the source's: a name the device
// refuses is not a file gone.
VmFileCopy FailAt(const std::string& destination, int error)
{
    SetLastError(vmplat::Win32ErrorFromCreateErrno(error, destination));
    return VmFileCopy::NotMade;
}

int CopyBytes(int from, int to)
{
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        const int error = vmplat::WriteAllToFd(to, buffer.data(), static_cast<std::size_t>(got));
        if (error != 0) return error;
    }
}

}  // namespace

VmFileCopy VmCopyNewFile(const std::string& source, const std::string& destination, unsigned mode, struct statx* left)
{
    // Without blocking, so that a pipe put in the file's place cannot hold
    // the copy; it is refused below.
    vmplat::UniqueFd from(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from.Valid()) return Fail(errno);
    struct stat info {};
    if (::fstat(from.Get(), &info) != 0) return Fail(errno);
    if (!S_ISREG(info.st_mode)) return Fail(EINVAL);

    if (const int refused = VmDeviceRefusesName(destination)) return FailAt(destination, refused);
    const int to = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (to < 0) return FailAt(destination, errno);
    int error = CopyBytes(from.Get(), to);
    if (error == 0 && left != nullptr) {
        VmMarkOwnWrite(to);
        if (::statx(to, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, left) != 0) error = errno;
    }
    // A write the file system defers can fail only here.
    if (::close(to) != 0 && error == 0) error = errno;
    if (error == 0) return VmFileCopy::Made;
    // Not found at its name on a device detached meanwhile, it is still
    // there all the same.
    const bool removed = ::unlink(destination.c_str()) == 0;
    Fail(error);
    return removed ? VmFileCopy::NotMade : VmFileCopy::LeftUnfinished;
}
