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
    const timespec times[2] = {{0, UTIME_OMIT}, mark};
    int result = 0;
    do {
        result = ::futimens(fd, times);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool VmMarkOwnWrite(int fd) { return VmMarkOwnWrite(fd, VmOwnWriteMark()); }
