/*
 * Walks a thread's frame-pointer chain from a saved signal context and keeps walks per thread for
 * later. GoWalkStack takes pc, sp and fp from the ucontext, then follows each frame's saved frame
 * pointer and return address up to a high bound. GoWalkThreadStack finds that bound from the range
 * cached by GoRememberThreadStack, or else from the process mappings. GoCaptureFaultStack stores a
 * walk in a small per-thread ring of slots keyed by the fault record and registers, and
 * GoTakeFaultStack copies it back out when asked with the same record.
 */
#include "ZiVir/rtl/GoStackWalk.h"

#include "ZiVir/rtl/GoProcessMaps.h"

#include <pthread.h>
#include <ucontext.h>

namespace {

struct Registers {
    ULONGLONG pc = 0;
    ULONGLONG sp = 0;
    ULONGLONG fp = 0;
};

// On other architectures every register stays 0, so a walk yields one frame with pc 0 and no
// chain.
Registers RegistersOf(const void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    Registers regs;
#if defined(__x86_64__)
    regs.pc = static_cast<ULONGLONG>(uc->uc_mcontext.gregs[REG_RIP]);
    regs.sp = static_cast<ULONGLONG>(uc->uc_mcontext.gregs[REG_RSP]);
    regs.fp = static_cast<ULONGLONG>(uc->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    regs.pc = uc->uc_mcontext.pc;
    regs.sp = uc->uc_mcontext.sp;
    // x29 holds the frame pointer on AArch64.
    regs.fp = uc->uc_mcontext.regs[29];
#else
    (void)uc;
#endif
    return regs;
}

// The frame chain is read whatever lies on the stack; the sanitizer must not
// take a read of another frame's padding for an error.
__attribute__((no_sanitize("address"))) ULONGLONG ReadWord(ULONGLONG address)
{
    return *reinterpret_cast<const volatile ULONGLONG*>(address);
}

struct Capture {
    const EXCEPTION_POINTERS* owner;
    ULONGLONG pc;
    ULONGLONG sp;
    int count;
    GoRawFrame frames[kGoStackFrameCount];
};

// As many slots as the fault handler keeps records, so a fault inside a
// report does not overwrite the capture the report still needs.
constexpr unsigned kCaptureSlots = 4;
constinit thread_local Capture t_captures[kCaptureSlots] = {};
constinit thread_local unsigned t_nextCapture = 0;
constinit thread_local ULONGLONG t_stackLow = 0;
constinit thread_local ULONGLONG t_stackHigh = 0;

}  // namespace

int GoWalkStack(const void* context, ULONGLONG high, GoRawFrame* frames, int maxFrames)
{
    if (context == nullptr || frames == nullptr || maxFrames <= 0) return 0;
    const Registers regs = RegistersOf(context);
    frames[0].executionAddress = regs.pc;
    frames[0].frameAddress = regs.sp;
    // Each chained frame holds the caller's saved frame pointer at p and the return address just
    // above it, which becomes that frame's execution address.
    frames[0].frameSize = static_cast<DWORD>(regs.fp - regs.sp);
    int count = 1;
    ULONGLONG p = regs.fp;
    // The walk stays on aligned addresses from the faulting sp up to 16 bytes below the bound, so
    // both words read at p and p + 8 lie below it. A bound of 0 means no known stack and stops
    // after the context's own frame.
    while (count < maxFrames && p != 0 && p % sizeof(ULONGLONG) == 0 && p >= regs.sp && high >= 16 &&
           p <= high - 16) {
        const ULONGLONG saved = ReadWord(p);
        // A zero saved frame pointer marks the outermost frame.
        if (saved == 0) break;
        frames[count].executionAddress = ReadWord(p + sizeof(ULONGLONG));
        frames[count].frameAddress = p;
        frames[count].frameSize = static_cast<DWORD>(saved - p);
        ++count;
        // Callers' frames lie higher; anything else is not a frame chain.
        if (saved <= p) break;
        p = saved;
    }
    return count;
}

int GoWalkThreadStack(const void* context, GoRawFrame* frames, int maxFrames)
{
    if (context == nullptr) return 0;
    ULONGLONG high = 0;
    // An unknown range leaves high at 0, so only the context's own frame is returned.
    if (!GoStackHighEnd(RegistersOf(context).sp, &high)) high = 0;
    return GoWalkStack(context, high, frames, maxFrames);
}

bool GoStackHighEnd(ULONGLONG address, ULONGLONG* high)
{
    // The cached range is used only when it is set and contains the address; otherwise the mapping
    // holding the address supplies the end.
    if (t_stackLow < t_stackHigh && address >= t_stackLow && address < t_stackHigh) {
        *high = t_stackHigh;
        return true;
    }
    ULONGLONG start = 0;
    return GoFindMapping(address, &start, high);
}

void GoRememberThreadStack()
{
    pthread_attr_t attributes;
    // The cache is thread_local, so this must run on the thread itself. On failure the cache keeps
    // its previous values, 0 and 0 at first.
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &base, &size) == 0 && base != nullptr) {
        t_stackLow = reinterpret_cast<ULONGLONG>(base);
        t_stackHigh = t_stackLow + size;
    }
    pthread_attr_destroy(&attributes);
}

void GoCaptureFaultStack(const EXCEPTION_POINTERS* pointers)
{
    if (pointers == nullptr || pointers->ContextRecord == nullptr) return;
    // Slots are taken in turn, so the fifth capture on a thread overwrites the first.
    Capture& capture = t_captures[t_nextCapture++ % kCaptureSlots];
    const Registers regs = RegistersOf(pointers->ContextRecord);
    // The owner is cleared first and set last, so a lookup made while the walk runs matches no
    // half-written slot.
    capture.owner = nullptr;
    capture.count = GoWalkThreadStack(pointers->ContextRecord, capture.frames, kGoStackFrameCount);
    capture.pc = regs.pc;
    capture.sp = regs.sp;
    capture.owner = pointers;
}

int GoTakeFaultStack(const EXCEPTION_POINTERS* pointers, GoRawFrame* frames, int maxFrames)
{
    if (pointers == nullptr || pointers->ContextRecord == nullptr) return -1;
    const Registers regs = RegistersOf(pointers->ContextRecord);
    for (const Capture& capture : t_captures) {
        // The fault handler reuses its record slots, so the context must
        // match too.
        if (capture.owner != pointers || capture.pc != regs.pc || capture.sp != regs.sp) continue;
        // Copies at most maxFrames. A result of −1 means no slot matched.
        const int count = capture.count < maxFrames ? capture.count : maxFrames;
        for (int i = 0; i < count; ++i) frames[i] = capture.frames[i];
        return count;
    }
    return -1;
}
