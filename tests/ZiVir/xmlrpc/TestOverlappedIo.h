// Test seams over the completion port's reads and writes: a counter of the
// operations it is asked for, and an injection of failures.
#pragma once

#include "platform/CompletionPort.h"
#include "platform/WinTypes.h"

#include <atomic>

namespace vmtest {

// Counts the reads and writes the completion port is asked for while it lives.
class OverlappedCounter {
public:
    OverlappedCounter()
    {
        vmplat::SetOverlappedFaultInjector([this](bool write, DWORD, DWORD*) -> DWORD {
            ++(write ? writes : reads);
            return 0;
        });
    }
    ~OverlappedCounter() { vmplat::SetOverlappedFaultInjector(nullptr); }
    OverlappedCounter(const OverlappedCounter&) = delete;
    OverlappedCounter& operator=(const OverlappedCounter&) = delete;

    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
};

// Fails the next `count` reads or writes with `error`, moving at most
// `moveLimit` bytes of each.
class FaultInjection {
public:
    FaultInjection(bool write, DWORD error, int count, DWORD moveLimit = 0) : m_left(count)
    {
        vmplat::SetOverlappedFaultInjector([=, this](bool isWrite, DWORD, DWORD* limit) -> DWORD {
            if (isWrite != write || m_left.load() <= 0) return 0;
            --m_left;
            *limit = moveLimit;
            return error;
        });
    }
    ~FaultInjection() { vmplat::SetOverlappedFaultInjector(nullptr); }
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

private:
    std::atomic<int> m_left;
};

}  // namespace vmtest
