// The standard library's mutexes as locks the thread-safety analysis knows
// (ZiVir/rtl/object/GoThreadSafety.h): the standard types carry no such
// attributes. A condition variable waits through the holder's Native().
//
//     CGoStdMutex m_lock;
//     bool m_ready GUARDED_BY(m_lock) = false;
//     ...
//     CGoScopedLock lock(m_lock);
//     m_cond.wait(lock.Native(), [this]() REQUIRES(m_lock) { return m_ready; });
#pragma once

#include "ZiVir/rtl/object/GoThreadSafety.h"

#include <mutex>
#include <shared_mutex>

class CAPABILITY("mutex") CGoStdMutex {
public:
    using NativeType = std::mutex;

    CGoStdMutex() = default;
    CGoStdMutex(const CGoStdMutex&) = delete;
    CGoStdMutex& operator=(const CGoStdMutex&) = delete;

    void Lock() ACQUIRE() { m_mutex.lock(); }
    void Unlock() RELEASE() { m_mutex.unlock(); }
    NativeType& Native() { return m_mutex; }

private:
    NativeType m_mutex;
};

// Readers share it (CGoSharedLock), a writer holds it alone (CGoScopedLock).
class CAPABILITY("mutex") CGoSharedMutex {
public:
    using NativeType = std::shared_mutex;

    CGoSharedMutex() = default;
    CGoSharedMutex(const CGoSharedMutex&) = delete;
    CGoSharedMutex& operator=(const CGoSharedMutex&) = delete;

    NativeType& Native() { return m_mutex; }

private:
    NativeType m_mutex;
};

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
