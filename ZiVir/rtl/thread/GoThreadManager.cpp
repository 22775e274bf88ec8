/*
 * Keeps one process-wide thread manager behind a global lock: the first GoInitThreadManager
 * creates it, the shutdown that balances that first start deletes it, and the free functions reach
 * it only while holding that lock. The lock order is always the global lock first, then the
 * manager's own m_lock. Register, Unregister and Lookup are how the thread procedure and callers
 * reach the id-to-thread map. Every map operation runs under a fault guard, and a structured
 * exception there is reported and swallowed, so a failed map operation never ends the calling
 * thread.
 */
#include "ZiVir/rtl/thread/GoThreadManager.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/thread/GoThread.h"
#include "platform/GoStdMutex.h"

namespace {

// The manager pointer and its start count. Threads register and unregister
// under this lock, so the manager is never deleted under one of them.
CGoStdMutex g_threadManagerLock;
CGoThreadManager* g_threadManager GUARDED_BY(g_threadManagerLock) = nullptr;
int g_threadManagerStarts GUARDED_BY(g_threadManagerLock) = 0;

}  // namespace

void CGoThreadManager::Register(CGoThread* thread)
{
    CGoAutoLock lock(&m_lock);
    try {
        CGoFaultGuard guard;
        // The key is the id the thread object reports at this moment; a second entry for an id
        // already present keeps the earlier one.
        m_threads.emplace(thread->GetThreadId(), thread);
    } catch (CGoStructuredException& e) {
        e.Report(__FILE__, __LINE__);
    } catch (const std::bad_alloc&) {
        // Not registered: the thread runs all the same, only Lookup misses it.
    }
}

void CGoThreadManager::Unregister(DWORD threadId)
{
    CGoAutoLock lock(&m_lock);
    try {
        CGoFaultGuard guard;
        m_threads.erase(threadId);
    } catch (CGoStructuredException& e) {
        e.Report(__FILE__, __LINE__);
    }
}

bool CGoThreadManager::Lookup(DWORD threadId, CGoThread** thread)
{
    *thread = nullptr;
    CGoAutoLock lock(&m_lock);
    try {
        CGoFaultGuard guard;
        return m_threads.Lookup(threadId, thread);
    } catch (CGoStructuredException& e) {
        e.Report(__FILE__, __LINE__);
        return false;
    }
}

void CGoThreadManager::GetThreads(CGoPtrVector<CGoThread>& threads)
{
    // The vector is emptied and made non-owning before m_lock is taken, so none of the caller's
    // old contents are handled under the lock.
    threads.Clear(true);
    threads.SetOwning(false);
    CGoAutoLock lock(&m_lock);
    try {
        CGoFaultGuard guard;
        threads.reserve(m_threads.size());
        for (const auto& entry : m_threads) threads.Add(entry.second);
    } catch (CGoStructuredException& e) {
        e.Report(__FILE__, __LINE__);
    }
}

HRESULT GoInitThreadManager()
{
    bool created = false;
    {
        CGoScopedLock lock(g_threadManagerLock);
        // Only the first start creates the manager; later ones only count. For example, init,
        // init, shutdown leaves it alive, and the second shutdown deletes it.
        if (++g_threadManagerStarts == 1) {
            g_threadManager = new CGoThreadManager;
            created = true;
        }
    }
    // The log is written after the global lock is released.
    if (created) GoLogMessageText(GoLogCategoryGeneral, "Thread manager successfully initialized...");
    return S_OK;
}

HRESULT GoShutdownThreadManager()
{
    bool deleted = false;
    {
        CGoScopedLock lock(g_threadManagerLock);
        // A stop without a start leaves the counter alone, so it never goes negative.
        if (g_threadManagerStarts == 0) return S_OK;
        if (--g_threadManagerStarts == 0) {
            delete g_threadManager;
            g_threadManager = nullptr;
            deleted = true;
        }
    }
    if (deleted) GoLogMessageText(GoLogCategoryGeneral, "Thread manager stopped...");
    return S_OK;
}

HRESULT GoGetThreadManager(CGoThreadManager** manager)
{
    CGoScopedLock lock(g_threadManagerLock);
    *manager = g_threadManager;
    return S_OK;
}

HRESULT GoGetCurrentThread(CGoThread** thread)
{
    CGoScopedLock lock(g_threadManagerLock);
    // The global lock is held across Lookup, so the manager cannot be deleted between the null
    // check and the call.
    if (g_threadManager) g_threadManager->Lookup(GoGetCurrentThreadId(), thread);
    return S_OK;
}

void GoRegisterThread(CGoThread* thread)
{
    CGoScopedLock lock(g_threadManagerLock);
    if (g_threadManager) g_threadManager->Register(thread);
}

void GoUnregisterThread(DWORD threadId)
{
    CGoScopedLock lock(g_threadManagerLock);
    if (g_threadManager) g_threadManager->Unregister(threadId);
}
