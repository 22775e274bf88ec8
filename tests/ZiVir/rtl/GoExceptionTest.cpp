/*
 * Tests the structured-exception layer on a POSIX host. After GoInstallSeTranslator, a processor
 * fault inside a CGoFaultGuard scope surfaces as a CGoStructuredException, and its Report goes to
 * the hook set by GoSetExceptionReportHook. The fixture installs a hook that counts reports and
 * records their code and line, then restores the previous hook. An unguarded fault ends the
 * process with a message on standard error.
 */
#include "ZiVir/rtl/except/GoException.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// A page that faults on every access, so the sanitizers' own checks stay out.
class ForbiddenPage {
public:
    // One PROT_NONE page: any read of it raises SIGSEGV.
    ForbiddenPage()
        : m_page(mmap(nullptr, static_cast<size_t>(getpagesize()), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {}
    ~ForbiddenPage() { munmap(m_page, static_cast<size_t>(getpagesize())); }
    volatile int* Address() const { return static_cast<volatile int*>(m_page); }

private:
    void* m_page;
};

// Written by CountingReport and read by the tests; atomic because a worker thread can also report.
std::atomic<int> g_reports{0};
std::atomic<DWORD> g_lastCode{0};
std::atomic<int> g_lastLine{0};

HRESULT CountingReport(EXCEPTION_POINTERS* pointers, const char*, int line)
{
    ++g_reports;
    g_lastCode = pointers->ExceptionRecord->ExceptionCode;
    g_lastLine = line;
    return S_OK;
}

// A library operation written by the catch convention.
HRESULT GuardedRead(volatile int* address, int& value, int& handlerLine)
{
    try {
        CGoFaultGuard guard;
        value = *address;
        return S_OK;
    } catch (CGoStructuredException& e) {
        // Reports the catch line, one above this one, so the test can compare it with the line the
        // hook received.
        handlerLine = __LINE__ - 1;
        e.Report(__FILE__, handlerLine);
        return E_FAIL;
    }
}

// The sanitizer's own division check stays out, so the processor faults.
__attribute__((no_sanitize("integer-divide-by-zero"))) HRESULT GuardedDivide(int divisor)
{
    // Volatile, so the compiler cannot fold or drop the division and the processor really divides
    // by zero.
    volatile int d = divisor;
    try {
        CGoFaultGuard guard;
        volatile int result = 10 / d;
        (void)result;
        return S_OK;
    } catch (CGoStructuredException& e) {
        e.Report(__FILE__, __LINE__);
        return E_FAIL;
    }
}

class GoExceptionFault : public testing::Test {
protected:
    void SetUp() override
    {
        GoInstallSeTranslator();
        m_previous = GoSetExceptionReportHook(&CountingReport);
        // Reset for every test, because the checks below compare absolute counts.
        g_reports = 0;
    }
    void TearDown() override { GoSetExceptionReportHook(m_previous); }

    GoExceptionReportHook m_previous = nullptr;
};

TEST_F(GoExceptionFault, FaultInGuardedRegionFailsTheOperationAndTheProcessGoesOn)
{
    ForbiddenPage page;
    int value = 0;
    int line = 0;
    EXPECT_EQ(E_FAIL, GuardedRead(page.Address(), value, line));
    EXPECT_EQ(1, g_reports.load());
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, g_lastCode.load());
    EXPECT_EQ(line, g_lastLine.load());

    // The thread can fault again: the signal is not left blocked.
    EXPECT_EQ(E_FAIL, GuardedRead(page.Address(), value, line));
    EXPECT_EQ(2, g_reports.load());

    int readable = 7;
    EXPECT_EQ(S_OK, GuardedRead(&readable, value, line));
    EXPECT_EQ(7, value);
}

TEST_F(GoExceptionFault, DivisionByZeroAndOtherThreads)
{
    EXPECT_EQ(E_FAIL, GuardedDivide(0));
    EXPECT_EQ(EXCEPTION_INT_DIVIDE_BY_ZERO, g_lastCode.load());

    ForbiddenPage page;
    HRESULT threadResult = S_OK;
    std::thread worker([&] {
        // The worker thread installs the translator itself before its guarded read.
        GoInstallSeTranslator();
        int value = 0;
        int line = 0;
        threadResult = GuardedRead(page.Address(), value, line);
    });
    worker.join();
    EXPECT_EQ(E_FAIL, threadResult);
}

TEST_F(GoExceptionFault, WithoutAWriterTheFaultStillFailsTheOperation)
{
    // Clearing the hook returns the counting one. A fault then still yields E_FAIL without any
    // report, and GoReportException with no hook returns S_OK.
    EXPECT_EQ(&CountingReport, GoSetExceptionReportHook(nullptr));
    ForbiddenPage page;
    int value = 0;
    int line = 0;
    EXPECT_EQ(E_FAIL, GuardedRead(page.Address(), value, line));
    EXPECT_EQ(0, g_reports.load());
    EXPECT_EQ(S_OK, GoReportException(nullptr, "a.cpp", 1));
}

TEST(GoExceptionFaultDeath, FaultOutsideGuardedRegionEndsTheProcess)
{
    // In threadsafe style the child re-executes the test binary up to this statement instead of
    // only forking.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Nothing here installs the crash report, so the fault is only told on
    // standard error.
    EXPECT_DEATH(
        {
            GoInstallSeTranslator();
            ForbiddenPage page;
            volatile int value = *page.Address();
            (void)value;
        },
        "fatal processor fault 0xC0000005");
}

TEST(GoExceptionValues, CodesAndMessages)
{
    // A default CGoException has code 0 and an empty message.
    const CGoException empty;
    EXPECT_EQ(0, empty.GetCode());
    EXPECT_TRUE(empty.GetMessage().empty());

    try {
        throw CGoException(E_ACCESSDENIED, "denied");
    } catch (const CGoException& e) {
        EXPECT_EQ(E_ACCESSDENIED, e.GetCode());
        EXPECT_EQ("denied", e.GetMessage());
    }

    const GoThreadLocalException tls("slot");
    EXPECT_STREQ("slot", tls.what());
}

}  // namespace
