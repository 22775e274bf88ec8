// covers the transaction pool (GoTransaction)
#include "ZiVir/rtl/thread/GoTransaction.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/thread/GoThreadManager.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kHangGuardMs = 30000;
constexpr int kOneHourMs = 3600 * 1000;

// What happened to the test's transactions.
struct Journal {
    std::mutex lock;
    std::vector<std::string> order;
    std::atomic<int> executed{0};
    std::atomic<int> destroyed{0};
    CGoKernelEvent allDone{true, false};
    int expected = 0;

    void Record(const std::string& label)
    {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(label);
        if (++executed == expected) allDone.Set();
    }
    std::vector<std::string> Order()
    {
        std::lock_guard<std::mutex> guard(lock);
        return order;
    }
};

// A reference-counted job: the post hands over the reference it was made
// with, Execute gives it back. Abandon is the default one.
class CJob : public CGoTransaction {
public:
    CJob(Journal& journal, std::string label, int priority = kGoTransactionPriorityNormal,
         std::function<void()> work = {})
        : CGoTransaction("CJob"),
          m_journal(journal),
          m_label(std::move(label)),
          m_priority(priority),
          m_work(std::move(work))
    {}
    ~CJob() override { ++m_journal.destroyed; }

    int Execute() override
    {
        if (m_work) m_work();
        m_journal.Record(m_label);
        Release();
        return 0;
    }
    int GetPriority() override { return m_priority; }

private:
    Journal& m_journal;
    const std::string m_label;
    const int m_priority;
    const std::function<void()> m_work;
};

// Holds the one worker busy until released.
class Blocker {
public:
    std::function<void()> Work()
    {
        return [this] {
            m_running.Set();
            m_release.Wait(kHangGuardMs);
        };
    }
    void WaitUntilRunning() { ASSERT_EQ(m_running.Wait(kHangGuardMs), WAIT_OBJECT_0); }
    void Release() { m_release.Set(); }

private:
    CGoKernelEvent m_running{true, false};
    CGoKernelEvent m_release{true, false};
};

CGoTransactionMgr* RunningPool()
{
    CGoTransactionMgr* manager = nullptr;
    GoGetTransactionMgr(&manager);
    return manager;
}

// A subsystem of one worker, so the order of work is the order of dequeue.
// The journal and the blocker outlive the pool's stop, which waits for the
// worker's last touch of them.
class TransactionPool : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GoStartTransactionSubsystem(1, 1, 0), S_OK); }
    void TearDown() override
    {
        while (RunningPool()) GoStopTransactionSubsystem();
    }

    Journal journal;
    Blocker blocker;
};

TEST_F(TransactionPool, PostedTransactionRunsAndEndsItsReference)
{
    journal.expected = 1;
    ASSERT_EQ(GoPostTransaction(new CJob(journal, "a")), S_OK);
    ASSERT_EQ(journal.allDone.Wait(kHangGuardMs), WAIT_OBJECT_0);
    GoStopTransactionSubsystem();
    EXPECT_EQ(journal.executed.load(), 1);
    EXPECT_EQ(journal.destroyed.load(), 1);
}

TEST_F(TransactionPool, HighPriorityOvertakesQueuedNormalWork)
{
    journal.expected = 6;
    ASSERT_EQ(GoPostTransaction(new CJob(journal, "blocker", kGoTransactionPriorityNormal, blocker.Work())), S_OK);
    blocker.WaitUntilRunning();
    for (const char* label : {"n1", "n2"}) ASSERT_EQ(GoPostTransaction(new CJob(journal, label)), S_OK);
    ASSERT_EQ(GoPostTransaction(new CJob(journal, "high", kGoTransactionPriorityHigh)), S_OK);
    ASSERT_EQ(GoPostTransaction(new CJob(journal, "n3")), S_OK);
    // Only 30 is high: 31 is normal work.
    ASSERT_EQ(GoPostTransaction(new CJob(journal, "n4", 31)), S_OK);
    blocker.Release();
    ASSERT_EQ(journal.allDone.Wait(kHangGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(journal.Order(), (std::vector<std::string>{"blocker", "high", "n1", "n2", "n3", "n4"}));
}

TEST_F(TransactionPool, DelayedPostsRunUnlessCancelled)
{
    journal.expected = 2;
    auto* cancelled = new CJob(journal, "cancelled");
    auto* rescheduled = new CJob(journal, "rescheduled");
    ASSERT_EQ(GoPostTransactionDelayed(cancelled, kOneHourMs), S_OK);
    ASSERT_EQ(GoPostTransactionDelayed(rescheduled, kOneHourMs), S_OK);
    ASSERT_EQ(GoPostTransactionDelayed(new CJob(journal, "soon"), 0), S_OK);

    EXPECT_EQ(GoCancelDelayedTransaction(cancelled), S_OK);
    EXPECT_EQ(GoCancelDelayedTransaction(cancelled), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(GoRescheduleTransaction(cancelled, 0), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(GoRescheduleTransaction(rescheduled, 0), S_OK);

    ASSERT_EQ(journal.allDone.Wait(kHangGuardMs), WAIT_OBJECT_0);
    GoStopTransactionSubsystem();
    std::vector<std::string> order = journal.Order();
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::string>{"rescheduled", "soon"}));
    // The cancelled post was neither run nor released: it is the caller's.
    EXPECT_EQ(journal.destroyed.load(), 2);
    cancelled->Release();
    EXPECT_EQ(journal.destroyed.load(), 3);
}

TEST_F(TransactionPool, StartsAndStopsAreCounted)
{
    CGoTransactionMgr* first = RunningPool();
    ASSERT_NE(first, nullptr);
    CGoThreadManager* threadManager = nullptr;
    GoGetThreadManager(&threadManager);
    EXPECT_NE(threadManager, nullptr);

    // A later start only counts: its arguments change nothing.
    EXPECT_EQ(GoStartTransactionSubsystem(3, 3, 0), S_OK);
    EXPECT_EQ(RunningPool(), first);
    GoTransactionPoolInfo info;
    first->GetPoolInfo(info);
    EXPECT_EQ(info.threadCount, 1);

    EXPECT_EQ(GoStopTransactionSubsystem(), S_OK);
    EXPECT_EQ(RunningPool(), first);
    journal.expected = 1;
    ASSERT_EQ(GoPostTransaction(new CJob(journal, "still running")), S_OK);
    ASSERT_EQ(journal.allDone.Wait(kHangGuardMs), WAIT_OBJECT_0);

    EXPECT_EQ(GoStopTransactionSubsystem(), S_OK);
    EXPECT_EQ(RunningPool(), nullptr);
    GoGetThreadManager(&threadManager);
    EXPECT_EQ(threadManager, nullptr);

    // Stops without starts do nothing, so a new pair still works.
    EXPECT_EQ(GoStopTransactionSubsystem(), S_OK);
    ASSERT_EQ(GoStartTransactionSubsystem(1, 1, 0), S_OK);
    EXPECT_NE(RunningPool(), nullptr);
    EXPECT_EQ(GoStopTransactionSubsystem(), S_OK);
    EXPECT_EQ(RunningPool(), nullptr);
}

TEST_F(TransactionPool, PostsAfterTheStopFailAndLeaveTheTransactionToTheCaller)
{
    GoStopTransactionSubsystem();
    auto* job = new CJob(journal, "late");
    EXPECT_EQ(GoPostTransaction(job), MakeHResult(0x80600006u));
    EXPECT_EQ(GoPostTransactionDelayed(job, 0), E_FAIL);
    EXPECT_EQ(GoRescheduleTransaction(job, 0), E_FAIL);
    EXPECT_EQ(GoCancelDelayedTransaction(job), E_FAIL);
    EXPECT_EQ(GoPostTransactionToMgr(nullptr, job), MakeHResult(0x80600006u));
    EXPECT_EQ(journal.executed.load(), 0);
    EXPECT_EQ(journal.destroyed.load(), 0);
    EXPECT_EQ(job->GetRefCount(), 1);
    job->Release();
    EXPECT_EQ(journal.destroyed.load(), 1);
}

TEST(TransactionMgr, StopAbandonsQueuedAndDelayedWorkAndRefusesLaterPosts)
{
    Journal journal;
    {
        // No workers: nothing can run, everything waits for the stop.
        CGoTransactionMgr manager(0, 0, 0);
        ASSERT_EQ(manager.Start(), S_OK);
        ASSERT_EQ(manager.PostTransaction(new CJob(journal, "queued")), S_OK);
        ASSERT_EQ(manager.PostTransaction(new CJob(journal, "queued high", kGoTransactionPriorityHigh)), S_OK);
        ASSERT_EQ(manager.PostTransactionDelayed(new CJob(journal, "delayed"), kOneHourMs), S_OK);
        ASSERT_EQ(manager.PostTransactionDelayed(new CJob(journal, "due"), 0), S_OK);
        EXPECT_EQ(manager.Stop(), S_OK);
        EXPECT_EQ(journal.destroyed.load(), 4);

        auto* late = new CJob(journal, "late");
        EXPECT_EQ(manager.PostTransaction(late), MakeHResult(0x80600006u));
        EXPECT_EQ(manager.PostTransactionDelayed(late, 0), E_FAIL);
        EXPECT_EQ(late->GetRefCount(), 1);
        late->Release();
    }
    EXPECT_EQ(journal.executed.load(), 0);
    EXPECT_EQ(journal.destroyed.load(), 5);
}

// A transaction that waits for another one still queued: the stop must give
// up the queued one before it waits for the workers, or neither ever ends.
TEST(TransactionMgr, StopReleasesAWorkerWaitingForQueuedWork)
{
    Journal journal;
    CGoKernelEvent queuedEnded{true, false};
    std::atomic<bool> woken{false};
    CGoKernelEvent started{true, false};
    CGoTransactionMgr manager(1, 1, 0);
    ASSERT_EQ(manager.Start(), S_OK);
    ASSERT_EQ(manager.PostTransaction(new CJob(journal, "waiter", kGoTransactionPriorityNormal,
                                               [&] {
                                                   started.Set();
                                                   woken = queuedEnded.Wait(20000) == WAIT_OBJECT_0;
                                               })),
              S_OK);
    ASSERT_EQ(started.Wait(kHangGuardMs), WAIT_OBJECT_0);

    class CEndsEitherWay : public CGoTransaction {
    public:
        explicit CEndsEitherWay(CGoKernelEvent& ended) : CGoTransaction("CEndsEitherWay"), m_ended(ended) {}
        int Execute() override
        {
            m_ended.Set();
            Release();
            return 0;
        }
        void Abandon() override { Execute(); }

    private:
        CGoKernelEvent& m_ended;
    };
    ASSERT_EQ(manager.PostTransaction(new CEndsEitherWay(queuedEnded)), S_OK);
    EXPECT_EQ(manager.Stop(), S_OK);
    EXPECT_TRUE(woken.load());
    EXPECT_EQ(journal.executed.load(), 1);
}

// A transaction that does not end within the stop's bound costs the stop ten
// seconds, not the program: the stop logs and returns, and the pool is freed
// once the transaction ends.
TEST(TransactionMgr, AStopGoesOnPastAWorkerThatDoesNotEnd)
{
    vmtest::TestLogCapture log;
    // The job's last touch of its journal follows the signal the test waits
    // for: the journal outlives the test.
    static Journal journal;
    journal.expected = 1;
    CGoKernelEvent running{true, false};
    CGoKernelEvent release{true, false};
    ASSERT_EQ(GoStartTransactionSubsystem(1, 1, 0), S_OK);
    ASSERT_EQ(GoPostTransaction(new CJob(journal, "long", kGoTransactionPriorityNormal,
                                         [&] {
                                             running.Set();
                                             release.Wait(kHangGuardMs * 2);
                                         })),
              S_OK);
    ASSERT_EQ(running.Wait(kHangGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(GoStopTransactionSubsystem(), S_OK);
    EXPECT_EQ(RunningPool(), nullptr);
    EXPECT_NE(log.Take().find("Transaction Manager shutdown timeout."), std::string::npos);
    release.Set();
    EXPECT_EQ(journal.allDone.Wait(kHangGuardMs), WAIT_OBJECT_0);
}

std::atomic<int> g_faultReports{0};

HRESULT CountFaultReport(EXCEPTION_POINTERS*, const char*, int)
{
    ++g_faultReports;
    return S_OK;
}

TEST(TransactionMgr, WorkerSurvivesTransactionsThatThrowOrFault)
{
    const auto pageSize = static_cast<size_t>(getpagesize());
    void* page = mmap(nullptr, pageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    const GoExceptionReportHook previous = GoSetExceptionReportHook(&CountFaultReport);
    g_faultReports = 0;

    Journal journal;
    journal.expected = 1;
    CGoTransactionMgr manager(1, 1, 0);
    ASSERT_EQ(manager.Start(), S_OK);
    // Each fails before it gives back the posted reference, which the test
    // then releases itself.
    auto* throwing =
        new CJob(journal, "throws", kGoTransactionPriorityNormal, [] { throw CGoException(E_ABORT, "failed"); });
    auto* faulting =
        new CJob(journal, "faults", kGoTransactionPriorityNormal, [page] { (void)*static_cast<volatile int*>(page); });
    ASSERT_EQ(manager.PostTransaction(throwing), S_OK);
    ASSERT_EQ(manager.PostTransaction(faulting), S_OK);
    ASSERT_EQ(manager.PostTransaction(new CJob(journal, "after")), S_OK);
    ASSERT_EQ(journal.allDone.Wait(kHangGuardMs), WAIT_OBJECT_0);
    ASSERT_EQ(manager.Stop(), S_OK);  // the worker is done with its statistics
    EXPECT_EQ(journal.Order(), std::vector<std::string>{"after"});
    EXPECT_EQ(g_faultReports.load(), 1);

    // Every run counts in the statistics, the failed ones too.
    CGoPtrVector<GoTransactionStat> stats(false);
    manager.GetStatistics().GetAll(stats);
    EXPECT_TRUE(stats.IsOwning());
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_STREQ(stats[0]->name, "CJob");
    EXPECT_EQ(stats[0]->count, 3);
    manager.GetStatistics().Reset();
    manager.GetStatistics().GetAll(stats);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0]->count, 0);

    throwing->Release();
    faulting->Release();
    EXPECT_EQ(journal.destroyed.load(), 3);
    GoSetExceptionReportHook(previous);
    munmap(page, pageSize);
}

TEST_F(TransactionPool, ThreadInfoNamesTheRunningTransaction)
{
    journal.expected = 1;
    ASSERT_EQ(GoPostTransaction(new CJob(journal, "blocker", kGoTransactionPriorityNormal, blocker.Work())), S_OK);
    blocker.WaitUntilRunning();
    CGoPtrVector<GoTransactionThreadInfo> threads(false);
    RunningPool()->GetThreadInfo(threads);
    EXPECT_TRUE(threads.IsOwning());
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_STREQ(threads[0]->transactionName, "CJob");
    EXPECT_NE(threads[0]->threadId, 0u);
    blocker.Release();
    ASSERT_EQ(journal.allDone.Wait(kHangGuardMs), WAIT_OBJECT_0);
}

TEST(TransactionMgr, ObserverPassGrowsToTheMaximumAndStopsThere)
{
    CGoTransactionMgr manager(1, 3, 0);  // no observer thread: the test makes the passes
    ASSERT_EQ(manager.Start(), S_OK);
    GoTransactionPoolInfo info;
    manager.GetPoolInfo(info);
    EXPECT_EQ(info.threadCount, 1);
    for (int expected : {2, 3, 3}) {
        manager.ObservePool(0);
        manager.GetPoolInfo(info);
        EXPECT_EQ(info.threadCount, expected);
    }
    // Lowering the workers' priority is always allowed; new workers get it.
    EXPECT_EQ(manager.SetScanPriority(-1), S_OK);
    EXPECT_EQ(manager.GetScanPriority(), -1);
    EXPECT_EQ(manager.Stop(), S_OK);
    manager.GetPoolInfo(info);
    EXPECT_EQ(info.threadCount, 0);
}

std::vector<DWORD> WorkerIds(CGoTransactionMgr& manager)
{
    CGoPtrVector<GoTransactionThreadInfo> threads;
    manager.GetThreadInfo(threads);
    std::vector<DWORD> ids;
    for (const GoTransactionThreadInfo* info : threads) ids.push_back(info->threadId);
    return ids;
}

// Waits until n workers wait for work, so an observer pass sees them idle.
void WaitUntilIdle(CGoTransactionMgr& manager, int n)
{
    GoTransactionPoolInfo info;
    for (int waited = 0; waited < static_cast<int>(kHangGuardMs); waited += 2) {
        manager.GetPoolInfo(info);
        if (info.idleCount == n) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FAIL() << "the pool never had " << n << " idle workers (it has " << info.idleCount << ")";
}

TEST(TransactionMgr, ARetiredWorkerLeavesAfterOneMoreTransaction)
{
    Journal journal;
    journal.expected = 4;
    CGoTransactionMgr manager(1, 4, 0);  // no observer thread: the test makes the passes
    ASSERT_EQ(manager.Start(), S_OK);
    for (int i = 0; i < 3; ++i) manager.ObservePool(0);  // grown to the maximum
    ASSERT_EQ(WorkerIds(manager).size(), 4u);

    // At the maximum every pass retires the last idle worker; while no work
    // comes, it stays, and no thread is ended or created.
    WaitUntilIdle(manager, 4);
    manager.ObservePool(0);
    const std::vector<DWORD> before = WorkerIds(manager);
    const DWORD retired = before.back();
    for (int i = 0; i < 3; ++i) manager.ObservePool(0);
    EXPECT_EQ(WorkerIds(manager), before);

    // It still takes work: four transactions that wait for each other run
    // on all four workers at once.
    std::atomic<int> running{0};
    CGoKernelEvent allRunning{true, false};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(manager.PostTransaction(new CJob(journal, "wide", kGoTransactionPriorityNormal,
                                                   [&] {
                                                       if (++running == 4) allRunning.Set();
                                                       allRunning.Wait(20000);
                                                   })),
                  S_OK);
    }
    EXPECT_EQ(allRunning.Wait(20000), WAIT_OBJECT_0) << "a retired worker left before its last transaction";
    ASSERT_EQ(journal.allDone.Wait(kHangGuardMs), WAIT_OBJECT_0);

    // Then it leaves, and a pass removes it (and grows back to the maximum).
    bool gone = false;
    for (int waited = 0; !gone && waited < static_cast<int>(kHangGuardMs); waited += 5) {
        manager.ObservePool(0);
        const std::vector<DWORD> ids = WorkerIds(manager);
        gone = std::find(ids.begin(), ids.end(), retired) == ids.end();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(WorkerIds(manager).size(), 4u);
    EXPECT_EQ(manager.Stop(), S_OK);
}

// Load credit keeps workers beyond the four idle ones the pool grows to; a
// pass without credit starts no more.
TEST(TransactionMgr, LoadCreditGrowsThePoolOneWorkerAPass)
{
    CGoTransactionMgr manager(1, 8, 0);
    ASSERT_EQ(manager.Start(), S_OK);
    GoTransactionPoolInfo info;
    for (int count = 1; count < 4; ++count) {
        WaitUntilIdle(manager, count);
        manager.ObservePool(0);
    }
    WaitUntilIdle(manager, 4);
    manager.ObservePool(0);  // four idle: no growth
    manager.GetPoolInfo(info);
    EXPECT_EQ(info.threadCount, 4);

    manager.AddLoad(2);
    for (int expected : {5, 6, 6}) {
        WaitUntilIdle(manager, info.threadCount);
        manager.ObservePool(0);
        manager.GetPoolInfo(info);
        EXPECT_EQ(info.threadCount, expected);
    }
    // Once the pool stops, load is not counted.
    EXPECT_EQ(manager.Stop(), S_OK);
    manager.AddLoad(5);
    manager.ObservePool(0);
    manager.GetPoolInfo(info);
    EXPECT_EQ(info.threadCount, 0);
}

}  // namespace
