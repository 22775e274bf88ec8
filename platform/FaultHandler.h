// Processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) handled on an alternate
// signal stack. Inside a guarded region of a thread that has a translator
// installed, the fault is handed to the translator, which throws (the code is
// built with -fnon-call-exceptions, so the exception unwinds out of the signal
// frame into the region's catch handlers). Outside any guarded region the
// fatal-report hook runs and the process ends; no core file is ever written,
// since a memory image would carry keys and passwords, and the process is
// not dumpable, so other processes of the same user cannot read its memory
// either.
#pragma once

#include "platform/WinTypes.h"

namespace vmplat {

// Called on the faulting thread inside the signal handler; must throw.
using FaultTranslator = void (*)(DWORD code, EXCEPTION_POINTERS* pointers);

// Called for a fault that ends the process; only async-signal-safe work.
using FatalFaultHook = void (*)(DWORD code, EXCEPTION_POINTERS* pointers);

// Installs the process-wide handlers (idempotent), sets RLIMIT_CORE to 0,
// makes the process not dumpable (PR_SET_DUMPABLE 0) and gives the calling
// thread an alternate signal stack.
void InstallFaultHandler();

// Gives the calling thread an alternate signal stack (idempotent per thread;
// freed when the thread ends).
void EnsureThreadAltStack();

// Sets the calling thread's translator; returns the previous one.
FaultTranslator SetThreadFaultTranslator(FaultTranslator translator);

// Sets the hook for faults that end the process; returns the previous one.
FatalFaultHook SetFatalFaultHook(FatalFaultHook hook);

// Win32 exception code of a signal and its si_code.
DWORD ExceptionCodeFromSignal(int signal, int signalCode);

// Marks the extent of a guarded region on the calling thread (nestable).
class FaultGuard {
public:
    FaultGuard() noexcept;
    ~FaultGuard();
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;

private:
    int m_depth;
};

// True while the calling thread is inside a guarded region.
bool InGuardedRegion() noexcept;

}  // namespace vmplat
