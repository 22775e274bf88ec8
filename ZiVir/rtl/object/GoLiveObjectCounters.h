// Named counters of live objects, for finding leaks in a running process.
// A process may install one registry of such counters; the transport's
// counted objects (callbacks, packets, client contexts) then count themselves
// in the counter named "ZivirSec" while they exist. Without a registry,
// counting costs one atomic load.
#pragma once

#include "platform/WinTypes.h"

#include <atomic>

class CGoLiveObjectCounter {
public:
    CGoLiveObjectCounter() = default;
    CGoLiveObjectCounter(const CGoLiveObjectCounter&) = delete;
    CGoLiveObjectCounter& operator=(const CGoLiveObjectCounter&) = delete;

    // Both return the new count.
    LONG Increment() { return m_live.fetch_add(1) + 1; }
    LONG Decrement() { return m_live.fetch_sub(1) - 1; }
    LONG GetLiveCount() const { return m_live.load(); }

private:
    std::atomic<LONG> m_live{0};
};

class CGoLiveObjectCounterRegistry {
public:
    virtual ~CGoLiveObjectCounterRegistry() = default;
    // The counter of that name, or null; called from any thread.
    virtual CGoLiveObjectCounter* FindCounter(const char16_t* name) = 0;
};

// Installs the registry (null removes it) and returns the one it replaces.
// The registry must outlive the objects created while it is installed.
CGoLiveObjectCounterRegistry* GoSetLiveObjectCounterRegistry(CGoLiveObjectCounterRegistry* registry);

// Counts its owner in "ZivirSec" from construction to destruction. Each end
// looks the counter up again, as a registry may come or go in between.
class CGoLiveObjectCount {
public:
    CGoLiveObjectCount();
    ~CGoLiveObjectCount();
    CGoLiveObjectCount(const CGoLiveObjectCount&) = delete;
    CGoLiveObjectCount& operator=(const CGoLiveObjectCount&) = delete;
};
