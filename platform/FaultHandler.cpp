#include "platform/FaultHandler.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>

namespace vmplat {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kMinAltStackSize = 64 * 1024;

// Where a translated fault's record and context live until its handlers are
// done with them. The kernel's copy sits in the alternate stack's dead frame,
// which the next signal would overwrite; a few slots per thread keep the
// record of a fault intact while a fault inside its crash report is handled.
constexpr unsigned kFaultSlots = 4;

struct FaultSlot {
    EXCEPTION_RECORD record;
    EXCEPTION_POINTERS pointers;
    ucontext_t context;
};

// Everything the signal handler touches is constant-initialised and trivially
// destroyed, so reaching it never runs lazy initialisation inside the handler.
constinit thread_local FaultTranslator t_translator = nullptr;
constinit thread_local std::atomic<int> t_guardDepth{0};
constinit thread_local bool t_translating = false;
constinit thread_local bool t_reporting = false;
constinit thread_local unsigned t_nextSlot = 0;
constinit thread_local FaultSlot t_slots[kFaultSlots] = {};

std::atomic<bool> g_fatalFaultSeen{false};

// Writes the text with write(2) only: async-signal-safe.
void WriteText(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Hex digits of the value, at least minDigits of them, into out; returns the
// end of the text.
char* AppendHex(char* out, std::uintptr_t value, int minDigits, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[2 * sizeof(value)];
    int count = 0;
    do {
        buffer[count++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count < minDigits) buffer[count++] = '0';
    while (count > 0) *out++ = buffer[--count];
    return out;
}

void DefaultFatalHook(DWORD code, EXCEPTION_POINTERS* pointers)
{
    const void* address = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionAddress : nullptr;
    char line[96];
    char* p = line;
    for (const char* s = "fatal processor fault 0x"; *s; ++s) *p++ = *s;
    p = AppendHex(p, code, 8, true);
    for (const char* s = " at 0x"; *s; ++s) *p++ = *s;
    p = AppendHex(p, reinterpret_cast<std::uintptr_t>(address), 1, false);
    *p++ = '\n';
    *p = '\0';
    WriteText(line);
}

std::atomic<FatalFaultHook> g_fatalHook{&DefaultFatalHook};

void SetSignalBlocked(int signal, bool blocked)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Ends the process with the signal's own default action (no core file, as
// RLIMIT_CORE is 0), so the parent sees the real cause.
[[noreturn]] void EndProcessWithSignal(int signal)
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    SetSignalBlocked(signal, false);
    raise(signal);
    _exit(128 + signal);
}

[[noreturn]] void ReportAndEnd(int signal, DWORD code, EXCEPTION_POINTERS* pointers)
{
    t_reporting = true;
    if (g_fatalFaultSeen.exchange(true)) {
        // Another thread is writing its report and will end the process;
        // give it time rather than cutting the report short.
        for (int i = 0; i < 100; ++i) {
            const timespec pause{0, 50'000'000};
            nanosleep(&pause, nullptr);
        }
        EndProcessWithSignal(signal);
    }
    if (const FatalFaultHook hook = g_fatalHook.load()) hook(code, pointers);
    EndProcessWithSignal(signal);
}

void* InstructionAddress(const ucontext_t* context)
{
#if defined(__x86_64__)
    return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(context->uc_mcontext.pc);
#else
    (void)context;
    return nullptr;
#endif
}

// 1 when the faulting access was a write, 0 for a read or when unknown.
std::uintptr_t AccessKind(const ucontext_t* context)
{
#if defined(__x86_64__)
    constexpr greg_t kPageFault = 14;
    constexpr greg_t kWriteAccess = 0x2;
    const auto& regs = context->uc_mcontext.gregs;
    return regs[REG_TRAPNO] == kPageFault && (regs[REG_ERR] & kWriteAccess) != 0 ? 1 : 0;
#else
    (void)context;
    return 0;
#endif
}

EXCEPTION_POINTERS* RecordFault(int signal, const siginfo_t* info, const ucontext_t* context)
{
    FaultSlot& slot = t_slots[t_nextSlot++ % kFaultSlots];
    slot.context = *context;
#if defined(__x86_64__) && defined(__GLIBC__)
    // Keep the copy self-contained: its floating-point state pointer would
    // otherwise still point into the signal frame.
    if (context->uc_mcontext.fpregs) {
        std::memcpy(&slot.context.__fpregs_mem, context->uc_mcontext.fpregs, sizeof(slot.context.__fpregs_mem));
        slot.context.uc_mcontext.fpregs = &slot.context.__fpregs_mem;
    }
#endif
    EXCEPTION_RECORD& record = slot.record;
    record = EXCEPTION_RECORD{};
    record.ExceptionCode = ExceptionCodeFromSignal(signal, info->si_code);
    record.Signal = signal;
    record.SignalCode = info->si_code;
    record.ExceptionAddress = InstructionAddress(context);
    if (!record.ExceptionAddress) record.ExceptionAddress = info->si_addr;
    if (signal == SIGSEGV || signal == SIGBUS) {
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = AccessKind(context);
        record.ExceptionInformation[1] = reinterpret_cast<std::uintptr_t>(info->si_addr);
    }
    slot.pointers.ExceptionRecord = &record;
    slot.pointers.ContextRecord = &slot.context;
    return &slot.pointers;
}

// Clears the translating mark when the translator's exception unwinds out of
// the handler frame.
struct TranslatingMark {
    TranslatingMark() { t_translating = true; }
    ~TranslatingMark() { t_translating = false; }
    TranslatingMark(const TranslatingMark&) = delete;
    TranslatingMark& operator=(const TranslatingMark&) = delete;
};

void FaultSignalHandler(int signal, siginfo_t* info, void* rawContext)
{
    // A fault while the fault of this thread is being reported ends the
    // process at once: the report cannot be trusted to finish.
    if (t_reporting) EndProcessWithSignal(signal);

    auto* context = static_cast<ucontext_t*>(rawContext);
    EXCEPTION_POINTERS* pointers = RecordFault(signal, info, context);
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;

    // Only faults the processor raised are thrown: a signal sent by kill()
    // arrives at an instruction that has no unwind entry for it.
    const bool raisedByFault = info->si_code > 0;
    const FaultTranslator translator = t_translator;
    if (raisedByFault && translator && !t_translating && t_guardDepth.load(std::memory_order_relaxed) > 0) {
        TranslatingMark mark;
        // We leave by throwing, not through sigreturn, so the kernel would
        // leave the signal blocked; a second fault would then kill us.
        SetSignalBlocked(signal, false);
        translator(code, pointers);
        // A translator that returns would resume at the faulting instruction.
        SetSignalBlocked(signal, true);
    }
    ReportAndEnd(signal, code, pointers);
}

// The calling thread's alternate signal stack, with a guard page below it.
// The stack the thread had before is put back when the thread ends.
class AltStack {
public:
    AltStack() = default;
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;
    ~AltStack() { Release(); }

    void Ensure()
    {
        if (m_mapping) return;
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::size_t size = std::max<std::size_t>(SIGSTKSZ, kMinAltStackSize);
        size = (size + page - 1) / page * page;
        void* mapping =
            mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapping == MAP_FAILED) return;
        mprotect(mapping, page, PROT_NONE);

        stack_t stack{};
        stack.ss_sp = static_cast<char*>(mapping) + page;
        stack.ss_size = size;
        stack.ss_flags = 0;
        if (sigaltstack(&stack, &m_previous) != 0) {
            munmap(mapping, size + page);
            return;
        }
        m_mapping = mapping;
        m_mappingSize = size + page;
        m_stack = stack.ss_sp;
    }

private:
    void Release()
    {
        if (!m_mapping) return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == m_stack) {
            if ((m_previous.ss_flags & SS_DISABLE) != 0) {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                sigaltstack(&off, nullptr);
            } else {
                m_previous.ss_flags = 0;
                sigaltstack(&m_previous, nullptr);
            }
        }
        munmap(m_mapping, m_mappingSize);
        m_mapping = nullptr;
    }

    void* m_mapping = nullptr;
    std::size_t m_mappingSize = 0;
    void* m_stack = nullptr;
    stack_t m_previous{};
};

thread_local AltStack t_altStack;

}  // namespace

void InstallFaultHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // Nor may another process of the same user read the memory through
        // /proc or ptrace while it runs.
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

        struct sigaction action {};
        action.sa_sigaction = &FaultSignalHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kFaultSignals) sigaction(signal, &action, nullptr);
    });
    EnsureThreadAltStack();
}

void EnsureThreadAltStack() { t_altStack.Ensure(); }

FaultTranslator SetThreadFaultTranslator(FaultTranslator translator)
{
    const FaultTranslator previous = t_translator;
    t_translator = translator;
    return previous;
}

FatalFaultHook SetFatalFaultHook(FatalFaultHook hook) { return g_fatalHook.exchange(hook); }

DWORD ExceptionCodeFromSignal(int signal, int signalCode)
{
    switch (signal) {
    case SIGSEGV: return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS: return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
        }
    default: return 0;
    }
}

FaultGuard::FaultGuard() noexcept : m_depth(t_guardDepth.load(std::memory_order_relaxed))
{
    t_guardDepth.store(m_depth + 1, std::memory_order_relaxed);
    // The handler must see the region as entered before any of its work runs.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

FaultGuard::~FaultGuard()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guardDepth.store(m_depth, std::memory_order_relaxed);
}

bool InGuardedRegion() noexcept { return t_guardDepth.load(std::memory_order_relaxed) > 0; }

}  // namespace vmplat
