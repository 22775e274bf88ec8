// The standard library's mutexes as locks the thread-safety analysis knows
// (platform/GoThreadSafety.h): the standard types carry no such
// attributes. A condition variable waits through the holder's Native().
//
//     CGoStdMutex m_lock;
//     bool m_ready GUARDED_BY(m_lock) = false;
//     ...
//     CGoScopedLock lock(m_lock);
//     m_cond.wait(lock.Native(), [this]() REQUIRES(m_lock) { return m_ready; });
#pragma once

#include "platform/GoThreadSafety.h"

#include <mutex>
#include <shared_mutex>

// A standard mutex type as a lock; Lock and Unlock take it alone.
template <typename NativeMutex>
class CAPABILITY("mutex") CGoStdLockable {
public:
    using NativeType = NativeMutex;

    CGoStdLockable() = default;
    CGoStdLockable(const CGoStdLockable&) = delete;
    CGoStdLockable& operator=(const CGoStdLockable&) = delete;

    void Lock() ACQUIRE() { m_mutex.lock(); }
    void Unlock() RELEASE() { m_mutex.unlock(); }
    NativeType& Native() { return m_mutex; }

private:
    NativeType m_mutex;
};

using CGoStdMutex = CGoStdLockable<std::mutex>;
// Readers share it (CGoSharedLock), a writer holds it alone (CGoScopedLock).
using CGoSharedMutex = CGoStdLockable<std::shared_mutex>;

// Holds one of the mutexes above alone for the extent of a scope; Unlock and
// Lock give it back and take it again inside the scope.
template <typename Mutex>
class SCOPED_CAPABILITY CGoScopedLock {
public:
    explicit CGoScopedLock(Mutex& mutex) ACQUIRE(mutex) : m_lock(mutex.Native()) {}
    ~CGoScopedLock() RELEASE() {}
    CGoScopedLock(const CGoScopedLock&) = delete;
    CGoScopedLock& operator=(const CGoScopedLock&) = delete;

    void Unlock() RELEASE() { m_lock.unlock(); }
    void Lock() ACQUIRE() { m_lock.lock(); }
    std::unique_lock<typename Mutex::NativeType>& Native() { return m_lock; }

private:
    std::unique_lock<typename Mutex::NativeType> m_lock;
};

// Holds a CGoSharedMutex shared for the extent of a scope.
class SCOPED_CAPABILITY CGoSharedLock {
public:
    explicit CGoSharedLock(CGoSharedMutex& mutex) ACQUIRE_SHARED(mutex) : m_lock(mutex.Native()) {}
    ~CGoSharedLock() RELEASE() {}
    CGoSharedLock(const CGoSharedLock&) = delete;
    CGoSharedLock& operator=(const CGoSharedLock&) = delete;

private:
    std::shared_lock<CGoSharedMutex::NativeType> m_lock;
};
