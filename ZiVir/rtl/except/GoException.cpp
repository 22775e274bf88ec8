/*
 * Carries a fault from the thread's translator to a process-wide report hook. After
 * GoInstallSeTranslator, a fault reaches GoSeTranslator, which captures the stack before throwing;
 * the handler's Report then passes the fault to whatever hook is registered.
 */
#include "ZiVir/rtl/except/GoException.h"

#include "ZiVir/rtl/except/GoStackWalk.h"

#include <atomic>

namespace {
// Atomic because the hook may be set on one thread while a fault on another thread reads it.
std::atomic<GoExceptionReportHook> g_reportHook{nullptr};
}

GoThreadLocalException::~GoThreadLocalException() = default;

HRESULT CGoStructuredException::Report(const char* file, int line) const
{
    return GoReportException(m_pointers, file, line);
}

int GoInstallSeTranslator()
{
    vmplat::InstallFaultHandler();
    vmplat::EnsureThreadAltStack();
    vmplat::SetThreadFaultTranslator(&GoSeTranslator);
    GoRememberThreadStack();
    return 0;
}

void GoSeTranslator(DWORD code, EXCEPTION_POINTERS* pointers)
{
    // The exception unwinds the faulting frames before the report is
    // written, so their stack is taken now.
    GoCaptureFaultStack(pointers);
    throw CGoStructuredException(code, pointers);
}

GoExceptionReportHook GoSetExceptionReportHook(GoExceptionReportHook hook) { return g_reportHook.exchange(hook); }

HRESULT GoReportException(EXCEPTION_POINTERS* pointers, const char* file, int line)
{
    if (GoExceptionReportHook hook = g_reportHook.load()) return hook(pointers, file, line);
    return S_OK;
}
