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

}  // namespace vmtest
