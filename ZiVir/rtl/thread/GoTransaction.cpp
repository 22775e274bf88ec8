/*
 * Runs transactions on a pool of worker threads. Posts go to a high or a normal queue; a timer
 * thread moves due delayed posts into the normal queue; an optional observer thread regularly adds
 * workers or retires idle ones. One process-wide pool is started and stopped in counted pairs, and
 * posters hold its lock shared for as long as they use it. m_poolLock guards the worker list and
 * counters, m_queueLock the queues, and m_timerLock the delayed map. A stop first ends the timer,
 * then closes the queues and abandons what they hold, then ends the observer, and waits for the
 * workers for a bounded time.
 */
#include "ZiVir/rtl/thread/GoTransaction.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/thread/GoThread.h"
#include "ZiVir/rtl/thread/GoThreadManager.h"
#include "platform/GoStdMutex.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Intervals outside 1..15999 ms give a pool with no observer, so it keeps the workers Start made.
constexpr int kMaxObserverIntervalMs = 15999;
// One time budget shared by all workers, not a wait per worker.
constexpr DWORD kWorkerStopWaitMs = 10000;
constexpr const char* kIdleName = "N/A";

// Milliseconds of a steady clock; never 0, which marks an idle worker.
DWORD TickCount()
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    // Truncating to 32 bits makes the tick wrap, but DWORD differences stay right across the wrap:
    // a start of 0xFFFFFFF0 and a now of 0x10 give 0x20, that is 32 ms.
    const auto tick = static_cast<DWORD>(ms.count());
    return tick != 0 ? tick : 1;
}

// The running pool. Posters hold the lock shared while they use the pool, so
// the stop, which clears the pointer under the exclusive lock, never deletes
// the pool under one of them.
CGoSharedMutex g_poolLock;
CGoTransactionMgr* g_pool GUARDED_BY(g_poolLock) = nullptr;

CGoStdMutex g_poolStartLock;
// Only the first start builds the pool, and only the stop that brings this count back to 0 tears
// it down.
int g_poolStarts GUARDED_BY(g_poolStartLock) = 0;

}  // namespace

// ---- threads of the pool ----

class CGoTransactionMgr::CWorkThread : public CGoThread {
public:
    // The index is the worker's position at the end of the list when it is created; the thread
    // procedure publishes it in the thread-value slot.
    CWorkThread(CGoTransactionMgr& manager, DWORD index) : m_manager(manager) { m_userData2 = index; }
    // Waits for Run to return while this subclass still exists, as the thread base requires.
    ~CWorkThread() override { WaitForEnd(INFINITE); }

    DWORD Run() override;

    // The tick at which the current transaction began, or 0 while the worker is idle.
    DWORD GetStartTick() const { return m_userData1.load(); }

    std::atomic<bool> m_running{true};  // cleared to retire the worker
    // Set as Run returns; the observer then drops the worker from the list.
    std::atomic<bool> m_finished{false};
    // Read by GetThreadInfo from other threads; it always points to a static text.
    std::atomic<const char*> m_currentName{kIdleName};

private:
    CGoTransactionMgr& m_manager;
};

DWORD CGoTransactionMgr::CWorkThread::Run()
{
    CGoTransaction* transaction = nullptr;
    // A retired worker leaves after its next transaction (or the stop): an
    // idle pool keeps its threads instead of ending and creating them anew.
    while (m_running && m_manager.GetNextTransaction(&transaction)) {
        // The name is a static text: it outlives a transaction that deletes
        // itself in Execute.
        const char* name = transaction->GetName();
        const DWORD start = TickCount();
        m_currentName = name;
        m_userData1 = start;
        bool failed = false;
        // Every exception the body raises is caught, so a failing transaction neither ends the
        // worker nor skips its statistics.
        try {
            CGoFaultGuard guard;
            transaction->Execute();
        } catch (CGoStructuredException& e) {
            e.Report(__FILE__, __LINE__);
            failed = true;
        } catch (const CGoException&) {
            failed = true;
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed) GoLogErrorText("Exception during the transaction...... ", name);
        // Failed transactions are timed too; the difference is taken as DWORD, so a tick wrap does
        // no harm, before it is narrowed to int.
        m_manager.m_statistics.Add(name, static_cast<int>(TickCount() - start));
        // A tick of 0 again lets the observer retire this worker and makes GetThreadInfo report it
        // idle.
        m_userData1 = 0;
        m_currentName = kIdleName;
    }
    m_finished = true;
    return 0;
}

class CGoTransactionMgr::CObserveThread : public CGoThread {
public:
    CObserveThread(CGoTransactionMgr& manager, int intervalMs) : m_manager(manager), m_intervalMs(intervalMs) {}
    ~CObserveThread() override { WaitForEnd(INFINITE); }

    DWORD Run() override
    {
        do {
            // One pass at once, then one after each 2 × interval ms until the stop event is set:
            // an interval of 500 gives one pass per second.
            m_manager.ObservePool(m_intervalMs);
        } while (m_manager.m_stopEvent.Wait(static_cast<DWORD>(2 * m_intervalMs)) != WAIT_OBJECT_0);
        return 0;
    }

private:
    CGoTransactionMgr& m_manager;
    const int m_intervalMs;
};

class CGoTransactionMgr::CTimerThread : public CGoThread {
public:
    explicit CTimerThread(CGoTransactionMgr& manager) : m_manager(manager) {}
    ~CTimerThread() override { WaitForEnd(INFINITE); }

    DWORD Run() override
    {
        // Returns only once StopTimer has set m_timerStopping.
        m_manager.RunTimer();
        return 0;
    }

private:
    CGoTransactionMgr& m_manager;
};

// ---- CGoTransactionStatistics ----

void CGoTransactionStatistics::Add(const char* name, int milliseconds)
{
    CGoAutoLock lock(&m_lock);
    // Records are keyed by the text's address, not its contents: equal names at different
    // addresses count apart, while the same static text always adds to one record.
    GoTransactionStat& record = m_records[reinterpret_cast<std::uintptr_t>(name)];
    record.name = name;
    record.totalMs += milliseconds;
    ++record.count;
}

void CGoTransactionStatistics::GetAll(CGoPtrVector<GoTransactionStat>& list)
{
    list.Clear(true);
    list.SetOwning(true);
    CGoAutoLock lock(&m_lock);
    list.reserve(m_records.size());
    // Copies, so the caller's list stays valid after the lock is released and after a Reset.
    for (const auto& entry : m_records) list.Add(new GoTransactionStat(entry.second));
}

void CGoTransactionStatistics::Reset()
{
    CGoAutoLock lock(&m_lock);
    // The records and their names stay; only the totals and counts return to 0.
    for (auto& entry : m_records) {
        entry.second.totalMs = 0;
        entry.second.count = 0;
    }
}

// ---- CGoTransactionMgr ----

CGoTransactionMgr::CGoTransactionMgr(int minThreads, int maxThreads, int observerIntervalMs)
    : m_minThreads(minThreads), m_maxThreads(maxThreads)
{
    if (observerIntervalMs >= 1 && observerIntervalMs <= kMaxObserverIntervalMs)
        m_observer = std::make_unique<CObserveThread>(*this, observerIntervalMs);
}

CGoTransactionMgr::~CGoTransactionMgr()
{
    // Stop acts once; a later call returns at once.
    Stop();
    // Workers the stop left running still use the pool: they end before any
    // member goes.
    m_workers.Clear(true);
}

HRESULT CGoTransactionMgr::Start()
{
    {
        CGoAutoLock lock(&m_poolLock);
        // A worker that fails to start is left out, so the pool may begin below m_minThreads.
        for (int i = 0; i < m_minThreads; ++i) AddWorkerLocked();
        m_threadCount = m_workers.GetCount();
        // A failed observer is dropped and the pool keeps its starting size.
        if (m_observer && FAILED(m_observer->Start())) {
            GoLogErrorText("Observe thread is not started...");
            m_observer.reset();
        }
    }
    m_timer = std::make_unique<CTimerThread>(*this);
    if (FAILED(m_timer->Start())) {
        // Without a timer no delayed post could ever run: refuse them.
        GoLogErrorText("Transaction manager timer is not started...");
        m_timer.reset();
        CGoScopedLock lock(m_timerLock);
        // With the timer marked as stopping, PostTransactionDelayed returns E_FAIL.
        m_timerStopping = true;
    }
    return S_OK;
}

void CGoTransactionMgr::AddWorkerLocked()
{
    m_workers.reserve(m_workers.size() + 1);  // so appending cannot fail once the thread runs
    auto* worker = new CWorkThread(*this, static_cast<DWORD>(m_workers.size()));
    if (FAILED(worker->Start())) {
        delete worker;
        return;
    }
    m_workers.Add(worker);
    // The priority is applied once the thread runs; its result is ignored.
    worker->SetPriority(m_threadPriority);
}

HRESULT CGoTransactionMgr::Stop()
{
    {
        CGoAutoLock lock(&m_poolLock);
        if (m_stopped) return S_OK;
        m_stopped = true;
    }

    // The timer goes first, so its pending posts are abandoned and it queues nothing more.
    StopTimer();
    // From here on nothing is taken from the queues and nothing is added.
    std::deque<CGoTransaction*> left;
    {
        CGoScopedLock lock(m_queueLock);
        m_queueClosed = true;
        // ObservePool returns early from now on, so the pool is no longer resized.
        m_stopping = true;
        left.swap(m_highQueue);
        left.insert(left.end(), m_normalQueue.begin(), m_normalQueue.end());
        m_normalQueue.clear();
    }
    // Wakes every waiting worker; each sees the closed queue and leaves Run.
    m_queueCond.notify_all();
    // What is queued will never run. It is given up before the workers are
    // waited for: a running transaction may be waiting for one of these
    // (a synchronous stream operation waits for its completion), and
    // giving it up is what releases that waiter.
    for (CGoTransaction* transaction : left) transaction->Abandon();
    // Ends the observer's wait and makes AddLoad ignore further load.
    m_stopEvent.Set();
    if (m_observer) {
        m_observer->WaitForEnd(INFINITE);
        m_observer.reset();
    }
    StopWorkers();
    return S_OK;
}

void CGoTransactionMgr::StopTimer()
{
    DelayedMap pending;
    {
        CGoScopedLock lock(m_timerLock);
        m_timerStopping = true;
        pending.swap(m_delayed);
    }
    m_timerCond.notify_all();
    if (m_timer) {
        m_timer->WaitForEnd(INFINITE);
        m_timer.reset();
    }
    // The pending posts are abandoned after the timer thread has ended and outside the timer lock.
    for (auto& entry : pending) entry.second.transaction->Abandon();
}

void CGoTransactionMgr::StopWorkers()
{
    // The workers leave the pool lock free while they end: a transaction
    // still running may ask the pool for its counters.
    CGoPtrVector<CWorkThread> workers(true);
    {
        CGoAutoLock lock(&m_poolLock);
        // m_workers stays empty while the workers are waited for.
        workers.swap(m_workers);
        m_threadCount = 0;
    }
    GoLogMessageText(GoLogCategoryGeneral, "Transaction Manager waits for 10 sec for ", workers.size(),
                     " unterminated threads.");

    // One shared deadline: with three workers and the first ending after 7 s, the other two share
    // the remaining 3 s, and once the deadline is past each wait is 0, a mere check.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWorkerStopWaitMs);
    bool timedOut = false;
    for (CWorkThread* worker : workers) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (worker->WaitForEnd(static_cast<DWORD>(std::max<long long>(left, 0))) != WAIT_OBJECT_0) timedOut = true;
    }
    if (!timedOut) return;
    GoLogMessageText(GoLogCategoryGeneral, "Transaction Manager shutdown timeout.");
    // The stop goes on; the workers still busy keep the pool until they end
    // (the destructor waits for them).
    CGoAutoLock lock(&m_poolLock);
    // The observer has ended, so m_workers is still empty here; every worker is put back, which
    // makes HasRunningWorkers true and has the destructor wait.
    m_workers.swap(workers);
}

bool CGoTransactionMgr::HasRunningWorkers()
{
    CGoAutoLock lock(&m_poolLock);
    // True only after a stop whose wait ran out.
    return m_stopped && !m_workers.empty();
}

HRESULT CGoTransactionMgr::Queue(CGoTransaction* transaction, bool high)
{
    {
        CGoScopedLock lock(m_queueLock);
        // A closed pool refuses the post, and the caller keeps the transaction.
        if (m_queueClosed) return GO_E_TRANSACTION_MGR_NOT_INITIALIZED;
        try {
            (high ? m_highQueue : m_normalQueue).push_back(transaction);
        } catch (const std::bad_alloc&) {
            return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    // The notify comes after the lock is released; one transaction needs only one worker.
    m_queueCond.notify_one();
    return S_OK;
}

HRESULT CGoTransactionMgr::PostTransaction(CGoTransaction* transaction)
{
    return Queue(transaction, transaction->GetPriority() == kGoTransactionPriorityHigh);
}

bool CGoTransactionMgr::GetNextTransaction(CGoTransaction** transaction)
{
    // m_idleCount counts the workers waiting here and is read by the observer's grow check and by
    // GetPoolInfo.
    ++m_idleCount;
    CGoScopedLock lock(m_queueLock);
    m_queueCond.wait(lock.Native(), [&]() REQUIRES(m_queueLock) {
        return m_queueClosed || !m_highQueue.empty() || !m_normalQueue.empty();
    });
    --m_idleCount;
    // Once the queues are closed they are empty, so every worker leaves.
    if (m_queueClosed) return false;
    // The normal queue is served only while the high queue is empty.
    std::deque<CGoTransaction*>& queue = m_highQueue.empty() ? m_normalQueue : m_highQueue;
    *transaction = queue.front();
    queue.pop_front();
    return true;
}

// ---- delayed posts ----

void CGoTransactionMgr::RunTimer()
{
    // The timer lock is held throughout, except while a due post is queued.
    CGoScopedLock lock(m_timerLock);
    while (!m_timerStopping) {
        if (m_delayed.empty()) {
            // Woken by a new post, a reschedule or the stop.
            m_timerCond.wait(lock.Native());
            continue;
        }
        const auto first = m_delayed.begin();
        // A copy: the entry may be cancelled while the timer waits.
        const Clock::time_point due = first->first;
        if (due > Clock::now()) {
            // When an earlier post arrives during this wait, the loop reads the first entry again.
            m_timerCond.wait_until(lock.Native(), due);
            continue;
        }
        CGoTransaction* transaction = first->second.transaction;
        m_delayed.erase(first);
        // The timer lock is released before Queue takes the queue lock, so the timer never holds
        // both.
        lock.Unlock();
        // A delayed transaction always goes to the normal queue.
        if (FAILED(Queue(transaction, false))) transaction->Abandon();
        lock.Lock();
    }
}

// A linear scan that picks, among the entries for this transaction, the one with the smallest
// sequence, that is the one posted or rescheduled first.
CGoTransactionMgr::DelayedMap::iterator CGoTransactionMgr::FindDelayedLocked(CGoTransaction* transaction)
{
    auto found = m_delayed.end();
    for (auto it = m_delayed.begin(); it != m_delayed.end(); ++it) {
        if (it->second.transaction == transaction &&
            (found == m_delayed.end() || it->second.sequence < found->second.sequence))
            found = it;
    }
    return found;
}

HRESULT CGoTransactionMgr::PostTransactionDelayed(CGoTransaction* transaction, int delayMs)
{
    // A negative delay counts as 0, so the post is due at once.
    const auto due = Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
    {
        CGoScopedLock lock(m_timerLock);
        if (m_timerStopping) return E_FAIL;
        try {
            // The sequence number tells apart several posts of the same transaction.
            m_delayed.emplace(due, DelayedPost{transaction, m_nextSequence++});
        } catch (const std::bad_alloc&) {
            return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    m_timerCond.notify_one();
    return S_OK;
}

HRESULT CGoTransactionMgr::RescheduleTransaction(CGoTransaction* transaction, int delayMs)
{
    const auto due = Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
    {
        CGoScopedLock lock(m_timerLock);
        const auto found = FindDelayedLocked(transaction);
        if (found == m_delayed.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        // Re-keyed in place: the entry is never out of the map, so a failure
        // cannot lose it.
        auto node = m_delayed.extract(found);
        node.key() = due;
        // A new sequence makes the rescheduled entry the latest of this transaction's posts for
        // later finds.
        node.mapped().sequence = m_nextSequence++;
        m_delayed.insert(std::move(node));
    }
    // Wakes the timer so that it waits for the new first due time.
    m_timerCond.notify_one();
    return S_OK;
}

HRESULT CGoTransactionMgr::CancelTransaction(CGoTransaction* transaction)
{
    CGoScopedLock lock(m_timerLock);
    const auto found = FindDelayedLocked(transaction);
    if (found == m_delayed.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // The entry is removed without Abandon; the transaction stays the caller's.
    m_delayed.erase(found);
    return S_OK;
}

// ---- the pool's size ----

void CGoTransactionMgr::ObservePool(int /*intervalMs*/)
{
    CGoAutoLock lock(&m_poolLock);
    // No resizing once the stop has begun.
    if (m_stopping) return;
    // Walking backwards keeps RemoveAt from shifting entries not yet visited.
    for (int i = m_workers.GetCount() - 1; i >= 0; --i) {
        if (m_workers[static_cast<std::size_t>(i)]->m_finished) m_workers.RemoveAt(i);
    }
    int count = m_workers.GetCount();

    // Grows while below the maximum when fewer than 4 workers wait, or while below min plus extra:
    // with max 8, min 2 and 3 workers, 2 idle means grow, and 5 idle means no growth unless there
    // is credit.
    bool grow = count < m_maxThreads && (m_idleCount < 4 || count < m_minThreads + m_extraThreads);
    bool shrink = false;
    if (count >= m_maxThreads) {
        m_loadCredit = 0;
        m_extraThreads = 0;
    }
    if (grow) {
        m_loadCredit = 0;
        m_extraThreads = 0;
    } else if (m_loadCredit > 0) {
        // Each pass spends one unit of load credit on one more worker and raises m_extraThreads.
        --m_loadCredit;
        ++m_extraThreads;
        grow = true;
    } else {
        if (m_loadCredit < 0) {
            // Negative credit lowers m_extraThreads by one per pass.
            ++m_loadCredit;
            --m_extraThreads;
        }
        // Shrinks only when more than one worker above min + extra runs: with min 2 and extra 0, 4
        // workers shrink and 3 do not.
        shrink = count > m_minThreads + m_extraThreads + 1;
    }

    if (shrink) {
        // The last idle worker is retired; it leaves after one more
        // transaction, so the pool shrinks as work passes through it.
        for (int i = count - 1; i >= 0; --i) {
            CWorkThread& worker = *m_workers[static_cast<std::size_t>(i)];
            // The newest idle worker is retired; when every worker is busy, none is.
            if (worker.GetStartTick() == 0) {
                worker.m_running = false;
                break;
            }
        }
    }
    if (grow) {
        AddWorkerLocked();
        // The count stays the same when the new worker failed to start.
        count = m_workers.GetCount();
    }
    m_threadCount = count;
}

void CGoTransactionMgr::AddLoad(int n)
{
    // Load is ignored once the stop event is set.
    if (m_stopEvent.IsSignalled()) return;
    CGoAutoLock lock(&m_poolLock);
    m_loadCredit += n;
}

int CGoTransactionMgr::GetScanPriority()
{
    CGoAutoLock lock(&m_poolLock);
    return m_threadPriority;
}

HRESULT CGoTransactionMgr::SetScanPriority(int priority)
{
    CGoAutoLock lock(&m_poolLock);
    if (priority == m_threadPriority) return S_OK;
    // The stored priority changes only when every worker accepts it; workers added later get the
    // stored value.
    for (CWorkThread* worker : m_workers) {
        const HRESULT hr = worker->SetPriority(priority);
        if (FAILED(hr)) {
            GoLogErrorText("Transaction manager failed to set scan priority ", priority);
            return hr;
        }
    }
    m_threadPriority = priority;
    return S_OK;
}

namespace {

std::atomic<GoXmlRpcStatisticsHook> g_xmlRpcStatistics{nullptr};

}  // namespace

void GoSetXmlRpcStatisticsHook(GoXmlRpcStatisticsHook hook) { g_xmlRpcStatistics = hook; }

void CGoTransactionMgr::GetPoolInfo(GoTransactionPoolInfo& info)
{
    {
        CGoAutoLock lock(&m_poolLock);
        info.threadCount = m_threadCount;
        info.idleCount = m_idleCount.load();
    }
    const GoXmlRpcStatisticsHook hook = g_xmlRpcStatistics.load();
    // 0 when no hook is set; the hook is called outside the pool lock.
    info.xmlRpcStatistics = hook != nullptr ? hook() : 0;
}

void CGoTransactionMgr::GetThreadInfo(CGoPtrVector<GoTransactionThreadInfo>& list)
{
    list.Clear(true);
    list.SetOwning(true);
    CGoAutoLock lock(&m_poolLock);
    list.reserve(m_workers.size());
    // One reading of now for all workers; the DWORD difference stays right across a tick wrap.
    const DWORD now = TickCount();
    for (CWorkThread* worker : m_workers) {
        auto* info = new GoTransactionThreadInfo;
        info->threadId = worker->GetThreadId();
        info->transactionName = worker->m_currentName.load();
        const DWORD start = worker->GetStartTick();
        info->elapsedMs = start != 0 ? now - start : 0;
        list.Add(info);
    }
}

// ---- the subsystem ----

HRESULT GoStartTransactionSubsystem(int minThreads, int maxThreads, int observerIntervalMs)
{
    CGoScopedLock startLock(g_poolStartLock);
    // Later starts only count, and their arguments are ignored.
    if (g_poolStarts++ > 0) return S_OK;
    // The thread manager is started before the pool's threads, so they are registered with it.
    GoInitThreadManager();
    auto* manager = new CGoTransactionMgr(minThreads, maxThreads, observerIntervalMs);
    {
        CGoScopedLock lock(g_poolLock);
        // Published before Start, so posts made during the start are queued until workers take
        // them.
        g_pool = manager;
    }
    const HRESULT hr = manager->Start();
    GoLogMessageText(GoLogCategoryGeneral, "Transaction subsystem successfully started...");
    return hr;
}

HRESULT GoStopTransactionSubsystem()
{
    CGoTransactionMgr* manager = nullptr;
    {
        CGoScopedLock startLock(g_poolStartLock);
        // A stop without a start does nothing; only the last stop goes on.
        if (g_poolStarts == 0 || --g_poolStarts > 0) return S_OK;
        CGoScopedLock lock(g_poolLock);
        manager = g_pool;
        g_pool = nullptr;
    }
    // The pointer is already cleared, so new posts fail while the stop runs.
    const HRESULT hr = manager->Stop();
    if (manager->HasRunningWorkers()) {
        // A transaction outlived the stop's bound: the pool is freed once it
        // ends, on a thread of its own, so the caller goes on.
        std::thread([manager] { delete manager; }).detach();
    } else {
        delete manager;
    }
    GoLogMessageText(GoLogCategoryGeneral, "Transaction subsystem stopped...");
    // The thread manager is stopped only after the pool's threads are stopped or handed to the
    // freeing thread.
    GoShutdownThreadManager();
    return hr;
}

HRESULT GoGetTransactionMgr(CGoTransactionMgr** manager)
{
    CGoSharedLock lock(g_poolLock);
    *manager = g_pool;
    return S_OK;
}

HRESULT GoPostTransaction(CGoTransaction* transaction, int reserved)
{
    CGoSharedLock lock(g_poolLock);
    // The shared lock is held through the post, so the pool cannot be deleted meanwhile.
    return GoPostTransactionToMgr(g_pool, transaction, reserved);
}

HRESULT GoPostTransactionToMgr(CGoTransactionMgr* manager, CGoTransaction* transaction, int /*reserved*/)
{
    if (!manager) return GO_E_TRANSACTION_MGR_NOT_INITIALIZED;
    return manager->PostTransaction(transaction);
}

HRESULT GoPostTransactionDelayed(CGoTransaction* transaction, int delayMs)
{
    CGoSharedLock lock(g_poolLock);
    // With no pool, a delayed post gets E_FAIL, not the not-initialized code.
    if (!g_pool) return E_FAIL;
    return GoPostTransactionDelayedToMgr(g_pool, transaction, delayMs);
}

HRESULT GoPostTransactionDelayedToMgr(CGoTransactionMgr* manager, CGoTransaction* transaction, int delayMs)
{
    if (!manager) return E_FAIL;
    return manager->PostTransactionDelayed(transaction, delayMs);
}

HRESULT GoRescheduleTransaction(CGoTransaction* transaction, int delayMs)
{
    CGoSharedLock lock(g_poolLock);
    if (!g_pool) return E_FAIL;
    return g_pool->RescheduleTransaction(transaction, delayMs);
}

HRESULT GoCancelDelayedTransaction(CGoTransaction* transaction)
{
    CGoSharedLock lock(g_poolLock);
    if (!g_pool) return E_FAIL;
    return g_pool->CancelTransaction(transaction);
}
