/*
 * Turns processor faults into C++ exceptions and reports them. GoInstallSeTranslator sets up the
 * platform fault handler, an alternate stack and GoSeTranslator for the calling thread.
 * GoSeTranslator throws CGoStructuredException, and that exception's Report goes to the installed
 * hook or to standard error.
 */
#include "ZiVir/rtl/GoException.h"

#include <atomic>
#include <cstdio>

namespace {
// Atomic so a hook can be swapped while another thread reports. The exchange returns the previous
// hook so a caller can restore it.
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
    return 0;
}

void GoSeTranslator(DWORD code, EXCEPTION_POINTERS* pointers)
{
    throw CGoStructuredException(code, pointers);
}

GoExceptionReportHook GoSetExceptionReportHook(GoExceptionReportHook hook)
{
    return g_reportHook.exchange(hook);
}

HRESULT GoReportException(EXCEPTION_POINTERS* pointers, const char* file, int line)
{
    if (GoExceptionReportHook hook = g_reportHook.load()) return hook(pointers, file, line);
    // A null record or exception record prints code 0.
    const DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0;
    std::fprintf(stderr, "caught processor fault 0x%08X in %s(%d)\n", code, file ? file : "?", line);
    return S_OK;
}
