// File systems stamp a new file's times from the kernel's coarse clock, so
// two files made within one of its ticks share a birth time. A test that
// stands for a person putting a file somewhere later waits here until the
// tick has passed: a condition, met within one tick.
#pragma once

#include <time.h>

namespace vmtest {

inline void PassTheClockTickOfNow()
{
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
    for (timespec now = start; now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec;)
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
}

// A file system that keeps whole seconds (ext4 made with small inodes) gives
// everything changed within one second one time. A test that stands for a
// change made in a later second than all before waits here until even the
// coarse clock the file system may stamp times with is past the second the
// finest clock is in now: a condition, met within a second and a tick.
inline void PassTheClockSecondOfNow()
{
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME, &start);
    for (timespec now{}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && now.tv_sec <= start.tv_sec;) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace vmtest
