/*
 * Implements the header's events, mutexes and semaphores, each as state guarded by its own mutex
 * plus one condition variable. Every wait goes through WaitFor, which re-checks a predicate on
 * that state, so spurious wake-ups simply wait again and INFINITE waits without a limit. Set,
 * Release and Pulse change the state under the lock and notify afterwards, so a woken waiter does
 * not block at once on that lock. The critical sections wrap a recursive mutex; the Ex form first
 * tries the lock up to kSpinCount times before it blocks.
 */
#include "ZiVir/rtl/object/GoKernelObject.h"

#include "platform/WinError.h"

#include <chrono>

namespace {

// Waits on cond until ready() holds or the time-out passes; INFINITE never ends.
template <typename Ready>
bool WaitFor(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, DWORD timeoutMs, Ready ready)
{
    if (timeoutMs == INFINITE) {
        cond.wait(lock, ready);
        return true;
    }
    return cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace

// ---- CGoKernelEvent ----

CGoKernelEvent::CGoKernelEvent(bool manualReset, bool initialState, const char* name)
    : m_manualReset(manualReset), m_name(name ? name : ""), m_signalled(initialState)
{}

CGoKernelEvent::~CGoKernelEvent() = default;

BOOL CGoKernelEvent::Set()
{
    {
        CGoScopedLock lock(m_lock);
        m_signalled = true;
    }
    // A manual-reset event stays signalled, so every waiter may pass; an auto-reset event lets
    // only one through, and waking more would only send them back to waiting.
    if (m_manualReset) m_cond.notify_all();
    else m_cond.notify_one();
    return TRUE;
}

BOOL CGoKernelEvent::Reset()
{
    CGoScopedLock lock(m_lock);
    m_signalled = false;
    return TRUE;
}

BOOL CGoKernelEvent::Pulse()
{
    {
        CGoScopedLock lock(m_lock);
        // Example: with 3 waiters on an auto-reset event, m_pulseReleases becomes 1, so the first
        // waiter to see the new pulse passes and the other two wait again; a manual-reset event
        // sets it to 3. With no waiters, a pulse only clears the signal.
        if (m_waiters > 0) {
            ++m_pulses;
            m_pulseReleases = m_manualReset ? m_waiters : 1;
        }
        m_signalled = false;
    }
    m_cond.notify_all();
    return TRUE;
}

DWORD CGoKernelEvent::Wait(DWORD timeoutMs)
{
    CGoScopedLock lock(m_lock);
    // Recording the pulse count on entry makes a waiter ignore pulses that came before it started
    // waiting.
    const std::uint64_t pulsesAtStart = m_pulses;
    ++m_waiters;
    const bool woken = WaitFor(m_cond, lock.Native(), timeoutMs, [&]() REQUIRES(m_lock) {
        return m_signalled || (m_pulses != pulsesAtStart && m_pulseReleases > 0);
    });
    --m_waiters;
    if (!woken) return WAIT_TIMEOUT;
    if (m_signalled) {
        // An auto-reset event consumes the signal, so the next Wait blocks until another Set.
        if (!m_manualReset) m_signalled = false;
    } else {
        // A waiter released by a pulse uses up one of that pulse's releases, so an auto-reset
        // pulse lets exactly one waiter through.
        --m_pulseReleases;
    }
    return WAIT_OBJECT_0;
}

bool CGoKernelEvent::IsSignalled() const
{
    CGoScopedLock lock(m_lock);
    return m_signalled;
}

// ---- critical sections ----

void CGoFlagCriticalSection::Enter(std::atomic<bool>& flag)
{
    flag.store(true);
    m_mutex.lock();
}

void CGoFlagCriticalSection::Leave(std::atomic<bool>& flag)
{
    m_mutex.unlock();
    flag.store(false);
}

void CGoCriticalSectionEx::Enter()
{
    for (int i = 0; i < kSpinCount; ++i) {
        if (m_mutex.try_lock()) return;
    }
    m_mutex.lock();
}

// Unchecked: the analysis sees a path that leaves nothing, but a null
// section is no lock that could be held.
void GoLeaveCriticalSectionEx(CGoCriticalSectionEx* section) NO_THREAD_SAFETY_ANALYSIS
{
    if (section) section->Leave();
}

// ---- CGoMutex ----

CGoMutex::CGoMutex(const char* name) : m_name(name ? name : "") {}

CGoMutex::~CGoMutex() = default;

DWORD CGoMutex::Wait(DWORD timeoutMs)
{
    const std::thread::id self = std::this_thread::get_id();
    CGoScopedLock lock(m_lock);
    // The owning thread re-enters without waiting, so each successful Wait needs its own Release.
    if (m_recursion > 0 && m_owner == self) {
        ++m_recursion;
        return WAIT_OBJECT_0;
    }
    if (!WaitFor(m_cond, lock.Native(), timeoutMs, [&]() REQUIRES(m_lock) { return m_recursion == 0; }))
        return WAIT_TIMEOUT;
    m_owner = self;
    m_recursion = 1;
    return WAIT_OBJECT_0;
}

BOOL CGoMutex::Release()
{
    CGoScopedLock lock(m_lock);
    if (m_recursion == 0 || m_owner != std::this_thread::get_id()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Ownership passes on only when the last nested Release brings the depth to 0.
    if (--m_recursion == 0) {
        m_owner = std::thread::id();
        lock.Unlock();
        m_cond.notify_one();
    }
    return TRUE;
}

// ---- CGoSemaphore ----

CGoSemaphore::CGoSemaphore(LONG initialCount, LONG maximumCount, const char* name)
    : m_name(name ? name : ""), m_count(initialCount), m_maximum(maximumCount)
{}

CGoSemaphore::~CGoSemaphore() = default;

DWORD CGoSemaphore::Wait(DWORD timeoutMs)
{
    CGoScopedLock lock(m_lock);
    if (!WaitFor(m_cond, lock.Native(), timeoutMs, [&]() REQUIRES(m_lock) { return m_count > 0; })) return WAIT_TIMEOUT;
    --m_count;
    return WAIT_OBJECT_0;
}

BOOL CGoSemaphore::Release()
{
    {
        CGoScopedLock lock(m_lock);
        // At the maximum the count is left unchanged; with initial and maximum counts of 2, the
        // first Release already fails.
        if (m_count >= m_maximum) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        ++m_count;
    }
    m_cond.notify_one();
    return TRUE;
}
