// The transaction pool: the library's thread pool. A unit of work is a
// CGoTransaction; any thread hands one to the pool with GoPostTransaction
// (run as soon as a worker is free) or GoPostTransactionDelayed (run after a
// delay), and a worker calls its Execute. The pool is started and stopped in
// counted pairs.
//
// Ownership: a successful post hands one reference to the pool. The pool
// never deletes a transaction itself: Execute ends the posted reference
// (one-shot transactions delete themselves, reference-counted jobs release
// the reference taken for the post), and a transaction the pool drops at its
// stop, queued or delayed, gets Abandon instead, which by default releases
// that reference. A failed post leaves the transaction entirely the caller's.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoLiveObjectCounters.h"
#include "ZiVir/rtl/object/GoPtrVector.h"
#include "ZiVir/rtl/object/GoRefCounter.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

constexpr int kGoTransactionPriorityNormal = 20;
constexpr int kGoTransactionPriorityHigh = 30;

// The pool is not running (not started, or stopping).
constexpr HRESULT GO_E_TRANSACTION_MGR_NOT_INITIALIZED = MakeHResult(0x80600006u);

class CGoTransaction : public CGoRefCounter {
public:
    // The name must be a static text: the statistics are keyed by its address.
    explicit CGoTransaction(const char* name = "undefined") : m_name(name) {}
    ~CGoTransaction() override = default;

    // The work; the result is not looked at.
    virtual int Execute() = 0;
    // kGoTransactionPriorityHigh overtakes queued work; every other value is
    // normal.
    virtual int GetPriority() { return kGoTransactionPriorityNormal; }
    // Called instead of Execute for a posted transaction that the pool drops
    // at its stop: gives back the posted reference. Transactions owned
    // elsewhere, whose posts carry no reference, override it.
    virtual void Abandon() { Release(); }

    const char* GetName() const { return m_name; }

protected:
    const char* m_name;

private:
    CGoLiveObjectCount m_liveCount;
};

// Run time of the transactions of one name.
struct GoTransactionStat {
    const char* name = nullptr;
    int totalMs = 0;
    int count = 0;
};

// What one worker does.
struct GoTransactionThreadInfo {
    DWORD threadId = 0;
    const char* transactionName = "N/A";
    DWORD elapsedMs = 0;  // since its current transaction began; 0 when idle
};

struct GoTransactionPoolInfo {
    int threadCount = 0;
    int idleCount = 0;
    int xmlRpcStatistics = 0;  // from the hook below; 0 without one
};

class CGoTransactionStatistics {
public:
    CGoTransactionStatistics() = default;
    CGoTransactionStatistics(const CGoTransactionStatistics&) = delete;
    CGoTransactionStatistics& operator=(const CGoTransactionStatistics&) = delete;

    void Add(const char* name, int milliseconds);
    // Empties the list (deleting its elements when it owns them) and fills
    // it with copies of the records in name-address order; the list owns
    // the copies.
    void GetAll(CGoPtrVector<GoTransactionStat>& list);
    // Sets every total and count to 0; the records stay.
    void Reset();

private:
    CGoCriticalSection m_lock;
    std::map<std::uintptr_t, GoTransactionStat> m_records GUARDED_BY(m_lock);
};

class CGoTransactionMgr {
public:
    // An observer that grows and shrinks the pool exists only for an
    // interval from 1 to 15999 ms.
    CGoTransactionMgr(int minThreads, int maxThreads, int observerIntervalMs);
    // Stops the pool when that has not been done.
    ~CGoTransactionMgr();
    CGoTransactionMgr(const CGoTransactionMgr&) = delete;
    CGoTransactionMgr& operator=(const CGoTransactionMgr&) = delete;

    // Starts the minimum number of workers, the observer and the timer. 0.
    HRESULT Start();
    // Drops pending delayed posts and what is still queued (Abandon), ends
    // the observer and the timer, tells the workers to leave and waits up to
    // 10 s for them; a worker still in a transaction then is logged and left
    // to end on its own (HasRunningWorkers; the destructor waits for it).
    // Nothing new runs once it returns; later posts fail. 0.
    HRESULT Stop();
    // After a stop: workers that had not ended within its bound.
    bool HasRunningWorkers();

    // Queues the transaction by its priority; the error when stopping.
    HRESULT PostTransaction(CGoTransaction* transaction);
    // Queues it on the normal queue after the delay (ms; negative counts as
    // 0). E_FAIL when stopping.
    HRESULT PostTransactionDelayed(CGoTransaction* transaction, int delayMs);
    // The first pending delayed post of the transaction gets the new delay.
    // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when it has none.
    HRESULT RescheduleTransaction(CGoTransaction* transaction, int delayMs);
    // Removes its first pending delayed post; the transaction is the
    // caller's again. HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when it has none.
    HRESULT CancelTransaction(CGoTransaction* transaction);

    // One pass of the observer: removes finished workers, then grows the
    // pool by one worker or retires an idle one (it leaves after its next
    // transaction or at the stop).
    void ObservePool(int intervalMs);
    // Unless stopping, adds n to the load credit that keeps extra workers.
    void AddLoad(int n);
    bool IsStopping() const { return m_stopping.load(); }

    int GetScanPriority();
    // Sets the Windows thread priority on every worker; the failure of one
    // is logged and returned, the stored priority then stays.
    HRESULT SetScanPriority(int priority);

    void GetPoolInfo(GoTransactionPoolInfo& info);
    // Empties the list and fills it (owning) with one record per worker.
    void GetThreadInfo(CGoPtrVector<GoTransactionThreadInfo>& list);
    CGoTransactionStatistics& GetStatistics() { return m_statistics; }

private:
    class CWorkThread;
    class CObserveThread;
    class CTimerThread;
    struct DelayedPost {
        CGoTransaction* transaction;
        std::uint64_t sequence;  // order of posting
    };
    using Clock = std::chrono::steady_clock;
    using DelayedMap = std::multimap<Clock::time_point, DelayedPost>;

    bool GetNextTransaction(CGoTransaction** transaction);
    HRESULT Queue(CGoTransaction* transaction, bool high);
    void AddWorkerLocked() REQUIRES(m_poolLock);
    void RunTimer();
    DelayedMap::iterator FindDelayedLocked(CGoTransaction* transaction) REQUIRES(m_timerLock);
    void StopTimer();
    void StopWorkers();

    // Queues of posted transactions.
    CGoStdMutex m_queueLock;
    std::condition_variable m_queueCond;
    std::deque<CGoTransaction*> m_highQueue GUARDED_BY(m_queueLock);
    std::deque<CGoTransaction*> m_normalQueue GUARDED_BY(m_queueLock);
    bool m_queueClosed GUARDED_BY(m_queueLock) = false;

    // Pending delayed posts, by due time, and the timer thread (started and
    // stopped by the pool's start and stop alone).
    CGoStdMutex m_timerLock;
    std::condition_variable m_timerCond;
    DelayedMap m_delayed GUARDED_BY(m_timerLock);
    std::uint64_t m_nextSequence GUARDED_BY(m_timerLock) = 0;
    bool m_timerStopping GUARDED_BY(m_timerLock) = false;
    std::unique_ptr<CTimerThread> m_timer;

    CGoKernelEvent m_stopEvent{true, false};
    std::atomic<bool> m_stopping{false};
    bool m_stopped GUARDED_BY(m_poolLock) = false;
    std::atomic<int> m_idleCount{0};

    // The workers and the pool's counters. The observer is the start's and
    // the stop's alone.
    CGoCriticalSection m_poolLock;
    CGoPtrVector<CWorkThread> m_workers GUARDED_BY(m_poolLock){true};
    int m_threadCount GUARDED_BY(m_poolLock) = 0;
    std::unique_ptr<CObserveThread> m_observer;
    int m_loadCredit GUARDED_BY(m_poolLock) = 0;
    int m_extraThreads GUARDED_BY(m_poolLock) = 0;
    const int m_minThreads;
    const int m_maxThreads;
    int m_threadPriority GUARDED_BY(m_poolLock) = 0;

    CGoTransactionStatistics m_statistics;
};

// What the XML-RPC transport above reports in GoTransactionPoolInfo (its
// response work items); the transport sets it while it runs, null clears it.
using GoXmlRpcStatisticsHook = int (*)();
void GoSetXmlRpcStatisticsHook(GoXmlRpcStatisticsHook hook);

// Counts a start; the first starts the thread manager, creates the pool with
// the arguments and starts it. Later starts only count. 0.
HRESULT GoStartTransactionSubsystem(int minThreads, int maxThreads, int observerIntervalMs);
// Counts a stop; the one that balances the first start takes the pool down
// (posts fail from its first moment) and stops the thread manager. A stop
// without a start does nothing. 0.
HRESULT GoStopTransactionSubsystem();
// The running pool, or null. The pointer is valid only until the stop.
HRESULT GoGetTransactionMgr(CGoTransactionMgr** manager);

// GO_E_TRANSACTION_MGR_NOT_INITIALIZED when the pool is not running.
HRESULT GoPostTransaction(CGoTransaction* transaction, int reserved = 0);
HRESULT GoPostTransactionToMgr(CGoTransactionMgr* manager, CGoTransaction* transaction, int reserved = 0);
// E_FAIL when the pool is not running.
HRESULT GoPostTransactionDelayed(CGoTransaction* transaction, int delayMs);
HRESULT GoPostTransactionDelayedToMgr(CGoTransactionMgr* manager, CGoTransaction* transaction, int delayMs);
HRESULT GoRescheduleTransaction(CGoTransaction* transaction, int delayMs);
HRESULT GoCancelDelayedTransaction(CGoTransaction* transaction);
