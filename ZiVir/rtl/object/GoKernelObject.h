// Owning wrappers around the synchronisation objects the library uses:
// events, critical sections, mutexes, semaphores and a one-shot flag.
// Critical sections and mutexes are recursive, as their Windows models are.
// Names are kept for the callers' sake; the objects live in this process.
#pragma once

#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CGoKernelEvent {
public:
    CGoKernelEvent(bool manualReset, bool initialState, const char* name = nullptr);
    ~CGoKernelEvent();
    CGoKernelEvent(const CGoKernelEvent&) = delete;
    CGoKernelEvent& operator=(const CGoKernelEvent&) = delete;

    BOOL Set();
    BOOL Reset();
    // Releases the threads waiting now (all for a manual-reset event, one for
    // an auto-reset event) and leaves the event not signalled.
    BOOL Pulse();
    // WAIT_OBJECT_0 when signalled within the time-out, else WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs);
    bool IsSignalled() const;

private:
    const bool m_manualReset;
    std::string m_name;
    mutable CGoStdMutex m_lock;
    std::condition_variable m_cond;
    bool m_signalled GUARDED_BY(m_lock);
    std::uint64_t m_pulses GUARDED_BY(m_lock) = 0;  // each pulse releases those waiting at that moment
    std::uint32_t m_waiters GUARDED_BY(m_lock) = 0;
    std::uint32_t m_pulseReleases GUARDED_BY(m_lock) = 0;  // auto-reset: waiters still to release by a pulse
};

class CAPABILITY("mutex") CGoCriticalSection {
public:
    CGoCriticalSection() = default;
    CGoCriticalSection(const CGoCriticalSection&) = delete;
    CGoCriticalSection& operator=(const CGoCriticalSection&) = delete;

    void Enter() ACQUIRE() { m_mutex.lock(); }
    void Leave() RELEASE() { m_mutex.unlock(); }
    bool TryEnter() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Sets the caller's flag before it waits, so the flag reads true while the
// caller waits for the lock as well as while it holds it.
class CAPABILITY("mutex") CGoFlagCriticalSection {
public:
    CGoFlagCriticalSection() = default;
    CGoFlagCriticalSection(const CGoFlagCriticalSection&) = delete;
    CGoFlagCriticalSection& operator=(const CGoFlagCriticalSection&) = delete;

    void Enter(std::atomic<bool>& flag) ACQUIRE();
    void Leave(std::atomic<bool>& flag) RELEASE();

private:
    std::recursive_mutex m_mutex;
};

// A critical section that spins up to 4000 times before it blocks.
class CAPABILITY("mutex") CGoCriticalSectionEx {
public:
    static constexpr int kSpinCount = 4000;

    CGoCriticalSectionEx() = default;
    CGoCriticalSectionEx(const CGoCriticalSectionEx&) = delete;
    CGoCriticalSectionEx& operator=(const CGoCriticalSectionEx&) = delete;

    void Enter() ACQUIRE();
    void Leave() RELEASE() { m_mutex.unlock(); }
    bool TryEnter() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

void GoLeaveCriticalSectionEx(CGoCriticalSectionEx* section) RELEASE(section);

class CGoMutex {
public:
    explicit CGoMutex(const char* name = nullptr);
    ~CGoMutex();
    CGoMutex(const CGoMutex&) = delete;
    CGoMutex& operator=(const CGoMutex&) = delete;

    // WAIT_OBJECT_0 when owned (recursively for the owner), WAIT_TIMEOUT else.
    DWORD Wait(DWORD timeoutMs);
    // FALSE with ERROR_NOT_OWNER when the caller does not own it.
    BOOL Release();

private:
    std::string m_name;
    CGoStdMutex m_lock;
    std::condition_variable m_cond;
    std::thread::id m_owner GUARDED_BY(m_lock);
    std::uint32_t m_recursion GUARDED_BY(m_lock) = 0;
};

class CGoSemaphore {
public:
    CGoSemaphore(LONG initialCount, LONG maximumCount, const char* name = nullptr);
    ~CGoSemaphore();
    CGoSemaphore(const CGoSemaphore&) = delete;
    CGoSemaphore& operator=(const CGoSemaphore&) = delete;

    DWORD Wait(DWORD timeoutMs);
    // Raises the count by 1; FALSE with ERROR_TOO_MANY_POSTS at the maximum.
    BOOL Release();

private:
    std::string m_name;
    CGoStdMutex m_lock;
    std::condition_variable m_cond;
    LONG m_count GUARDED_BY(m_lock);
    const LONG m_maximum;
};

// One-shot flag: exactly one of any number of racing TrySet calls succeeds.
class CGoAtomicFlag {
public:
    explicit CGoAtomicFlag(int /*unused*/ = 0) {}
    CGoAtomicFlag(const CGoAtomicFlag&) = delete;
    CGoAtomicFlag& operator=(const CGoAtomicFlag&) = delete;

    bool IsSet() const { return m_value.load() != 0; }
    bool TrySet()
    {
        std::int32_t expected = 0;
        return m_value.compare_exchange_strong(expected, 1);
    }
    void Clear() { m_value.store(0); }

private:
    std::atomic<std::int32_t> m_value{0};
};

constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
