/*
 * Installs the process-wide failure handlers and provides the fault hook that logs a fatal fault
 * before the crash report. Failures caught on ordinary code paths are logged through the logger.
 * The fault hook uses the signal-safe writer, because it runs inside a signal. A pure virtual call
 * or terminate then raises SIGILL, so it reaches the same fault path. The hook passes the fault on
 * to whichever hook was installed before it.
 */
#include "VaultionproMobile/system/VmCrashHandlers.h"

#include "VaultionproMobile/system/VmSignalLog.h"
#include "ZiVir/rtl/crash/GoCrashReport.h"
#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "platform/FaultHandler.h"

#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <new>

namespace {

// How far below the stack pointer a faulting access still counts as running
// into the guard page.
constexpr std::uintptr_t kStackOverflowReach = 64 * 1024;

// This is the hook that was in place before ours. It is called after our lines so that the earlier
// handler still runs.
std::atomic<vmplat::FatalFaultHook> g_nextHook{nullptr};

void LogError(const char* text)
{
    // The text is dropped when there is no logger or error entries are disabled.
    if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelError, -1)) log->LogError(text);
}

// Ends the process the way a fault outside any guarded region does: the
// fault handler writes the crash report. A raised signal is never turned
// into an exception, so this never returns.
[[noreturn]] void TakeFatalPath()
{
    // If raise returns, for example because SIGILL is blocked or ignored, _exit ends the process
    // with 128 plus the signal number.
    raise(SIGILL);
    _exit(128 + SIGILL);
}

void NewHandler()
{
    LogError("Allocation failed. Throw structured exception...");
    // Throwing std::bad_alloc makes the failing operator new pass the failure to its caller
    // instead of retrying.
    throw std::bad_alloc();
}

[[noreturn]] void TerminateHandler()
{
    LogError("Unexpected. Throw structured exception...");
    TakeFatalPath();
}

// Copies the text and terminates it, then returns the position of the terminator so that calls can
// be chained.
char* Append(char* out, const char* text)
{
    while (*text) *out++ = *text++;
    *out = '\0';
    return out;
}

}  // namespace

// The C++ run time calls this for a pure virtual call.
extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    LogError("Pure virtual function call. Throw structured exception...");
    TakeFatalPath();
}

bool VmIsStackOverflowFault(const EXCEPTION_POINTERS* pointers)
{
    if (!pointers || !pointers->ExceptionRecord || !pointers->ContextRecord) return false;
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    // Only a segmentation fault with at least two parameters is tested; the faulting address is
    // taken from parameter index 1.
    if (record.Signal != SIGSEGV || record.NumberParameters < 2) return false;
#if defined(__x86_64__)
    const auto* context = static_cast<const ucontext_t*>(pointers->ContextRecord);
    const auto stack = static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
    const std::uintptr_t address = record.ExceptionInformation[1];
    // For example, with the stack pointer at 0x70000000 and the address at 0x6FFFF000, the address
    // is below the stack pointer plus 256 and 0x1000 is under 64 KiB, so the fault counts as an
    // overflow.
    return address < stack + 256 && stack - address < kStackOverflowReach;
#else
    return false;
#endif
}

void TopLevelExceptionFilter(DWORD code, EXCEPTION_POINTERS* pointers)
{
    char line[160];
    if (VmIsStackOverflowFault(pointers)) {
        const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
        // The line is built by hand in a stack buffer because neither the heap nor the logger may
        // be used inside a signal.
        char* p = Append(line, "Vectored exception : Code=0x");
        p = VmAppendHex(p, EXCEPTION_STACK_OVERFLOW);
        p = Append(p, " Flags=0x");
        p = VmAppendHex(p, record.ExceptionFlags);
        p = Append(p, " Addr=0x");
        VmAppendHex(p, reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
        VmSignalLogError(line);
    }
    char* p = Append(line, "UNHANDLED EXCEPTION ON THREAD 0x");
    // The kernel's thread id is read with the gettid system call.
    VmAppendHex(p, static_cast<std::uint64_t>(syscall(SYS_gettid)));
    VmSignalLogError(line);
    // The previous hook then runs and, as the header describes, writes the crash report.
    if (const vmplat::FatalFaultHook next = g_nextHook.load()) next(code, pointers);
}

void VmInstallCrashHandlers()
{
    GoInstallSeTranslator();
    GoInstallCrashReport();
    static std::atomic<bool> installed{false};
    // The exchange lets only the first call install the hook. A second call would otherwise store
    // our own filter as the next hook, and the filter would then call itself.
    if (!installed.exchange(true)) {
        g_nextHook = vmplat::SetFatalFaultHook(&TopLevelExceptionFilter);
    }
    // These two handlers are set again on every call.
    std::set_new_handler(&NewHandler);
    std::set_terminate(&TerminateHandler);
}
