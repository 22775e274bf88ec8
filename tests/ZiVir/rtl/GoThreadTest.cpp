// covers GoThread, the thread-local slots and the thread manager (GoThreadManager)
#include "ZiVir/rtl/thread/GoThread.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/thread/GoThreadManager.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Upper bound for waits that only guard against a hang.
constexpr DWORD kThreadHangGuardMs = 30000;

// A thread whose body is a test's lambda.
class CLambdaThread : public CGoThread {
public:
    explicit CLambdaThread(std::function<DWORD()> body) : m_body(std::move(body)) {}
    // Waiting in the destructor keeps the thread from running on after m_body and the lambda's
    // captures are gone.
    ~CLambdaThread() override { WaitForEnd(INFINITE); }
    DWORD Run() override { return m_body(); }
    // This sets the base class's m_userData2; the run test expects the value to show up in the
    // thread-value slot as 42.
    void SetPublishedValue(DWORD value) { m_userData2 = value; }

private:
    std::function<DWORD()> m_body;
};

// The code starts at 0xDEADBEEF, so a code that was never written cannot pass as a real result.
DWORD ExitCodeOf(CGoThread& thread)
{
    EXPECT_EQ(thread.WaitForEnd(kThreadHangGuardMs), WAIT_OBJECT_0);
    DWORD code = 0xDEADBEEF;
    EXPECT_TRUE(thread.GetExitCode(&code));
    return code;
}

// Keeps a thread manager for the extent of a test.
class ThreadManagerScope {
public:
    // Init and shutdown are counted, so the scope pairs one of each and leaves the manager as it
    // found it.
    ThreadManagerScope() { GoInitThreadManager(); }
    ~ThreadManagerScope() { GoShutdownThreadManager(); }
    ThreadManagerScope(const ThreadManagerScope&) = delete;
    ThreadManagerScope& operator=(const ThreadManagerScope&) = delete;
};

// This returns null while no manager is running.
CGoThreadManager* CurrentManager()
{
    CGoThreadManager* manager = nullptr;
    GoGetThreadManager(&manager);
    return manager;
}

TEST(GoThread, ExitCodeComesFromRunOrFromTheExceptionThatEndedIt)
{
    struct Case {
        const char* name;
        std::function<DWORD()> body;
        DWORD expected;
    };
    // A CGoException ends the thread with its own HRESULT; any other std::exception gives
    // 0x80004005.
    const Case cases[] = {
        {"return", [] { return DWORD{5}; }, 5},
        {"CGoException", []() -> DWORD { throw CGoException(MakeHResult(0x8023010Bu), "wrong password"); },
         0x8023010Bu},
        {"std::exception", []() -> DWORD { throw std::runtime_error("escaped"); }, 0x80004005u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLambdaThread thread(c.body);
        ASSERT_EQ(thread.Start(), S_OK);
        EXPECT_EQ(ExitCodeOf(thread), c.expected);
    }
}

TEST(GoThread, ExitCodeIsUnknownBeforeStartAndWhileRunning)
{
    // The event starts unset, which holds the body until the test has checked the running state.
    CGoKernelEvent release(true, false);
    CLambdaThread thread([&] { return release.Wait(kThreadHangGuardMs) == WAIT_OBJECT_0 ? DWORD{1} : DWORD{2}; });
    DWORD code = 0;
    EXPECT_FALSE(thread.GetExitCode(&code));
    EXPECT_EQ(thread.WaitForEnd(0), WAIT_OBJECT_0);  // nothing runs
    ASSERT_EQ(thread.Start(), S_OK);
    EXPECT_FALSE(thread.GetExitCode(&code));
    EXPECT_EQ(thread.WaitForEnd(0), WAIT_TIMEOUT);
    EXPECT_EQ(thread.Start(), E_FAIL);  // still running: nothing started
    release.Set();
    EXPECT_EQ(ExitCodeOf(thread), 1u);
}

// These are set by the report hook below; the fault test resets the count before it starts its
// thread.
std::atomic<int> g_threadFaultReports{0};
std::atomic<bool> g_faultReportedFromThreadSource{false};

HRESULT CountThreadFaultReport(EXCEPTION_POINTERS*, const char* file, int)
{
    ++g_threadFaultReports;
    // The hook records whether the report named GoThread.cpp as its source, that is, the thread
    // wrapper and not the test body.
    g_faultReportedFromThreadSource = file && std::strstr(file, "GoThread.cpp") != nullptr;
    return S_OK;
}

TEST(GoThread, ProcessorFaultInRunEndsTheThreadWithEFailAndOneReport)
{
    const auto pageSize = static_cast<size_t>(getpagesize());
    // The page has no access rights, so reading it inside Run raises a processor fault.
    void* page = mmap(nullptr, pageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    const GoExceptionReportHook previous = GoSetExceptionReportHook(&CountThreadFaultReport);
    g_threadFaultReports = 0;

    CLambdaThread thread([page] { return static_cast<DWORD>(*static_cast<volatile int*>(page)); });
    ASSERT_EQ(thread.Start(), S_OK);
    // The fault ends the thread with E_FAIL and is reported exactly once.
    EXPECT_EQ(ExitCodeOf(thread), 0x80004005u);
    EXPECT_EQ(g_threadFaultReports.load(), 1);
    EXPECT_TRUE(g_faultReportedFromThreadSource.load());

    GoSetExceptionReportHook(previous);
    munmap(page, pageSize);
}

TEST(GoThread, RunSeesItsPublishedValueAndAnEmptyPoolSlot)
{
    CGoThreadLocal& valueSlot = GoGetThreadValueSlot();
    CGoThreadLocal& poolSlot = GoGetAutoreleasePoolSlot();
    std::atomic<bool> hadCells{false};
    std::atomic<std::uintptr_t> value{0};
    // pool starts at 99, so reading 0 proves that the slot held 0 and was not simply left
    // untouched.
    std::atomic<std::uintptr_t> pool{99};
    CLambdaThread thread([&] {
        hadCells = valueSlot.HasCell() && poolSlot.HasCell();
        value = valueSlot.GetValue();
        pool = poolSlot.GetValue();
        return DWORD{0};
    });
    thread.SetPublishedValue(42);
    ASSERT_EQ(thread.Start(), S_OK);
    EXPECT_EQ(ExitCodeOf(thread), 0u);
    EXPECT_TRUE(hadCells.load());
    EXPECT_EQ(value.load(), 42u);
    EXPECT_EQ(pool.load(), 0u);
    // The test's own thread was not started by the library: it has no cells.
    EXPECT_FALSE(valueSlot.HasCell());
    EXPECT_EQ(valueSlot.GetValue(), 0u);
}

TEST(GoThread, ThreadIsRegisteredWhileItRunsAndGoneWhenItEnds)
{
    ThreadManagerScope managerScope;
    CGoKernelEvent release(true, false);
    std::atomic<CGoThread*> seenByItself{nullptr};
    CLambdaThread thread([&] {
        CGoThread* current = nullptr;
        GoGetCurrentThread(&current);
        seenByItself = current;
        release.Wait(kThreadHangGuardMs);
        return DWORD{0};
    });
    ASSERT_EQ(thread.Start(), S_OK);
    // Registered before Start returned.
    CGoThread* found = nullptr;
    EXPECT_TRUE(CurrentManager()->Lookup(thread.GetThreadId(), &found));
    EXPECT_EQ(found, &thread);
    // GetThreads hands back a non-owning vector even though it was built owning; its entry is the
    // very object that was started.
    CGoPtrVector<CGoThread> threads(true);
    CurrentManager()->GetThreads(threads);
    EXPECT_FALSE(threads.IsOwning());
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], &thread);

    release.Set();
    ExitCodeOf(thread);
    EXPECT_EQ(seenByItself.load(), &thread);
    // Once the thread ends, its id no longer resolves and Lookup resets the output to null.
    EXPECT_FALSE(CurrentManager()->Lookup(thread.GetThreadId(), &found));
    EXPECT_EQ(found, nullptr);
}

TEST(GoThread, ThreadEndedByAnExceptionIsUnregisteredToo)
{
    ThreadManagerScope managerScope;
    CLambdaThread thread([]() -> DWORD { throw CGoException(E_ABORT, "gone"); });
    ASSERT_EQ(thread.Start(), S_OK);
    const DWORD id = thread.GetThreadId();
    EXPECT_EQ(ExitCodeOf(thread), static_cast<DWORD>(E_ABORT));
    CGoThread* found = nullptr;
    EXPECT_FALSE(CurrentManager()->Lookup(id, &found));
}

TEST(GoThread, CurrentThreadOfAForeignThreadIsNullAndWithoutManagerUntouched)
{
    // 0x1 is a sentinel. Without a manager the call leaves it as it is; with one it writes null,
    // because the library did not start this thread.
    CGoThread* current = reinterpret_cast<CGoThread*>(0x1);
    GoGetCurrentThread(&current);
    EXPECT_EQ(current, reinterpret_cast<CGoThread*>(0x1));
    ThreadManagerScope managerScope;
    GoGetCurrentThread(&current);
    EXPECT_EQ(current, nullptr);
}

TEST(GoThreadManager, StartsAndStopsAreCounted)
{
    ASSERT_EQ(CurrentManager(), nullptr);
    GoShutdownThreadManager();  // a stop without a start does nothing
    GoInitThreadManager();
    CGoThreadManager* first = CurrentManager();
    ASSERT_NE(first, nullptr);
    // A second init reuses the same manager and only raises the count. The first shutdown then
    // keeps the manager, and the second removes it.
    GoInitThreadManager();
    EXPECT_EQ(CurrentManager(), first);
    GoShutdownThreadManager();
    EXPECT_EQ(CurrentManager(), first);
    GoShutdownThreadManager();
    EXPECT_EQ(CurrentManager(), nullptr);
}

TEST(GoThreadManager, FirstRegistrationOfAnIdWins)
{
    CGoThreadManager manager;
    CLambdaThread first([] { return DWORD{0}; });
    CLambdaThread second([] { return DWORD{0}; });
    // Neither was started: both carry id 0.
    manager.Register(&first);
    manager.Register(&second);
    CGoThread* found = nullptr;
    EXPECT_TRUE(manager.Lookup(0, &found));
    EXPECT_EQ(found, &first);
    manager.Unregister(0);
    EXPECT_FALSE(manager.Lookup(0, &found));
    EXPECT_EQ(found, nullptr);
}

// A CGoThreadEx whose body waits for a gate before it looks at the stop
// event, so a test decides when the thread can see the stop.
class CGatedThread : public CGoThreadEx {
public:
    // The gate starts open, so plain Start and Stop runs are not held; tests close it to keep Run
    // from seeing the stop.
    explicit CGatedThread(DWORD stopTimeoutMs = 15000) : m_stopTimeoutMs(stopTimeoutMs) { m_gate.Set(); }
    ~CGatedThread() override { Stop(); }

    DWORD Run() override
    {
        m_started.Set();
        m_gate.Wait(kThreadHangGuardMs);
        // Exit code 7 means the stop event was seen within the guard, and 8 means the wait ran
        // out.
        const DWORD stop = GetStopEvent().Wait(kThreadHangGuardMs);
        m_runs.fetch_add(1);
        return stop == WAIT_OBJECT_0 ? 7 : 8;
    }
    // Stop waits this long; with 1 ms, Stop times out while the gate is closed.
    DWORD GetStopTimeout() override { return m_stopTimeoutMs; }

    CGoKernelEvent m_gate{true, false};
    CGoKernelEvent m_started{false, false};
    std::atomic<int> m_runs{0};

private:
    const DWORD m_stopTimeoutMs;
};

TEST(GoThreadEx, StopSetsTheStopEventAndWaitsForTheEnd)
{
    CGatedThread thread;
    EXPECT_EQ(thread.Stop(), S_OK);  // never started: nothing to do
    EXPECT_FALSE(thread.IsRunning());

    ASSERT_EQ(thread.Start(), S_OK);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.Start(), E_FAIL);
    EXPECT_EQ(thread.Stop(), S_OK);
    EXPECT_FALSE(thread.IsRunning());
    // A completed Stop leaves no handle, and m_runs shows that Run ran exactly once.
    EXPECT_FALSE(thread.HasHandle());
    EXPECT_EQ(thread.m_runs.load(), 1);

    // Stopped threads start again with a fresh stop event.
    ASSERT_EQ(thread.Start(), S_OK);
    // Waiting for m_started ensures the second run has begun before Stop, so m_runs reaching 2
    // counts a real run.
    ASSERT_EQ(thread.m_started.Wait(kThreadHangGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(thread.Stop(), S_OK);
    EXPECT_EQ(thread.m_runs.load(), 2);
}

TEST(GoThreadEx, StopThatTimesOutKeepsTheThreadAndItsStopRequest)
{
    CGatedThread thread(1);
    // Closing the gate before Start holds Run just after m_started is set, so Stop's 1 ms wait
    // expires.
    thread.m_gate.Reset();
    ASSERT_EQ(thread.Start(), S_OK);
    ASSERT_EQ(thread.m_started.Wait(kThreadHangGuardMs), WAIT_OBJECT_0);
    // The body cannot end before the gate opens, so the stop times out.
    EXPECT_EQ(thread.Stop(), E_FAIL);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.HasHandle());

    thread.m_gate.Set();
    ASSERT_EQ(thread.WaitForEnd(kThreadHangGuardMs), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 7u);  // it saw the stop that had timed out
    EXPECT_FALSE(thread.IsRunning());
    // Stop on a thread that has already ended succeeds.
    EXPECT_EQ(thread.Stop(), S_OK);
}

TEST(GoThreadEx, DestroyingARunningThreadStopsAndJoinsIt)
{
    std::atomic<bool> ended{false};
    // Stops in its own destructor, as every subclass whose Run loops must.
    class CWatcher : public CGoThreadEx {
    public:
        explicit CWatcher(std::atomic<bool>& endedFlag) : m_ended(endedFlag) {}
        ~CWatcher() override { Stop(); }
        DWORD Run() override
        {
            GetStopEvent().Wait(INFINITE);
            m_ended = true;
            return 0;
        }

    private:
        std::atomic<bool>& m_ended;
    };
    // delete runs ~CWatcher, whose Stop sets the stop event and joins the thread, so ended is
    // already true when delete returns.
    auto* thread = new CWatcher(ended);
    ASSERT_EQ(thread->Start(), S_OK);
    delete thread;
    EXPECT_TRUE(ended.load());
}

TEST(GoThreadLocal, CellsBelongToTheirThread)
{
    CGoThreadLocal slot;
    // kOutOfIndexes would mean that no index was free; the rest of the test needs a real one.
    ASSERT_NE(slot.GetIndex(), CGoThreadLocal::kOutOfIndexes);
    EXPECT_FALSE(slot.SetValue(1));  // no cell yet
    {
        CGoThreadLocalCell cell(slot);
        EXPECT_EQ(slot.GetValue(), 0u);
        EXPECT_TRUE(slot.SetValue(0x1234));
        std::uintptr_t otherThreadValue = 1;
        // The other thread has no cell in this slot, so it reads 0 even while this thread holds
        // 0x1234.
        std::thread([&] { otherThreadValue = slot.GetValue(); }).join();
        EXPECT_EQ(otherThreadValue, 0u);
        EXPECT_EQ(slot.GetValue(), 0x1234u);
    }
    // The cell's destructor frees it, so the value goes with it.
    EXPECT_FALSE(slot.HasCell());
    EXPECT_EQ(slot.GetValue(), 0u);
}

TEST(GoThreadLocal, FreeingAMissingCellThrows)
{
    CGoThreadLocal slot;
    try {
        // FreeCell on a thread without a cell throws GoThreadLocalException naming TlsGetValue and
        // error 0.
        slot.FreeCell();
        FAIL() << "no exception";
    } catch (const GoThreadLocalException& e) {
        EXPECT_STREQ(e.what(), "TlsGetValue returned NULL. ErrorCode: 0x0");
    }
}

TEST(GoThreadLocal, CellLeftInAFreedSlotIsNotSeenThroughItsSuccessor)
{
    DWORD index = 0;
    {
        CGoThreadLocal first;
        index = first.GetIndex();
        // The cell stays allocated when first is destroyed.
        first.AllocCell();
        first.SetValue(5);
    }
    CGoThreadLocal second;
    EXPECT_EQ(second.GetIndex(), index);  // the index is free again
    // second reuses the index but does not see the old cell or its 5.
    EXPECT_FALSE(second.HasCell());
    EXPECT_EQ(second.GetValue(), 0u);
}

}  // namespace
