// For tests that provoke processor faults inside guarded regions: installs
// the fault translator on the calling thread and, for its own extent, a
// crash-report writer that only counts, so no report file is written.
#pragma once

#include "ZiVir/rtl/except/GoException.h"

#include <atomic>

namespace vmtest {

class TestFaultReports {
public:
    TestFaultReports()
    {
        GoInstallSeTranslator();
        Reports() = 0;
        m_previous = GoSetExceptionReportHook(&Count);
    }
    ~TestFaultReports() { GoSetExceptionReportHook(m_previous); }
    TestFaultReports(const TestFaultReports&) = delete;
    TestFaultReports& operator=(const TestFaultReports&) = delete;

    // Reports since construction.
    int Count() const { return Reports().load(); }

private:
    static std::atomic<int>& Reports()
    {
        static std::atomic<int> reports{0};
        return reports;
    }
    static HRESULT Count(EXCEPTION_POINTERS*, const char*, int)
    {
        ++Reports();
        return S_OK;
    }

    GoExceptionReportHook m_previous = nullptr;
};

}  // namespace vmtest
