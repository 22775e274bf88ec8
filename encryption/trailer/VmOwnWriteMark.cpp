#include "encryption/trailer/VmOwnWriteMark.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

// FAT keeps modification times to two seconds, the coarsest step of the
// file systems the program writes to; all the others keep whole seconds or
// finer.
constexpr time_t kCoarsestStep = 2;

}  // namespace

timespec VmOwnWriteMarkAt(const timespec& now)
{
    // The coarse clock lags `now` by a tick (a few milliseconds), far less
    // than the whole step given away for it here.
    const time_t before = now.tv_sec - 2 * kCoarsestStep;
    timespec mark{};
    mark.tv_sec = before - before % kCoarsestStep;
    mark.tv_nsec = 0;
    return mark;
}

timespec VmOwnWriteMark()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return VmOwnWriteMarkAt(now);
}

bool VmMarkOwnWrite(int fd, const timespec& mark)
{
    // The access time goes with it as it is: a driver over libfuse 2 (exFAT's)
    // answers a modification time set alone with success and keeps the old
    // one, so what the file says afterwards is what counts.
    struct stat before {};
    if (::fstat(fd, &before) != 0) return false;
    const timespec times[2] = {before.st_atim, mark};
    int result = 0;
    do {
        result = ::futimens(fd, times);
    } while (result != 0 && errno == EINTR);
    struct stat after {};
    return result == 0 && ::fstat(fd, &after) == 0 && after.st_mtim.tv_sec == mark.tv_sec &&
           after.st_mtim.tv_nsec == mark.tv_nsec;
}

bool VmMarkOwnWrite(int fd) { return VmMarkOwnWrite(fd, VmOwnWriteMark()); }

bool VmShowsOwnWriteMark(const timespec& modified, const timespec& changed)
{
    if (modified.tv_nsec != 0 || modified.tv_sec % kCoarsestStep != 0) return false;
    return modified.tv_sec <= changed.tv_sec - (2 * kCoarsestStep - 1);
}
