#include "ZiVir/rtl/except/GoStackWalk.h"

#include "ZiVir/rtl/except/GoProcessMaps.h"

#include <pthread.h>
#include <ucontext.h>

#include <cstdint>

namespace {

struct Registers {
    ULONGLONG pc = 0;
    ULONGLONG sp = 0;
    ULONGLONG fp = 0;
};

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

#if defined(__x86_64__)

__attribute__((no_sanitize("address"))) unsigned ReadCodeByte(ULONGLONG address)
{
    return *reinterpret_cast<const volatile unsigned char*>(address);
}

// Byte by byte: code holds its displacements at any alignment.
LONGLONG ReadInt32(ULONGLONG address)
{
    const unsigned value = ReadCodeByte(address) | ReadCodeByte(address + 1) << 8 | ReadCodeByte(address + 2) << 16 |
                           ReadCodeByte(address + 3) << 24;
    return static_cast<int32_t>(value);
}

struct MappingQuery {
    ULONGLONG address;
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    bool readable = false;
    bool executable = false;
};

bool VisitForMappingQuery(const GoMapping& mapping, void* context)
{
    auto* query = static_cast<MappingQuery*>(context);
    if (mapping.start > query->address) return false;
    if (query->address >= mapping.end) return true;
    query->start = mapping.start;
    query->end = mapping.end;
    query->readable = mapping.perms[0] == 'r';
    query->executable = mapping.perms[2] == 'x';
    return false;
}

// The number of bytes before the address (up to want) that can be read from
// the same mapping, which must be readable and, for code, executable; 0 when
// the address lies in none. Values taken from the stack are checked so
// before they are followed, so that a stale word cannot fault the walk.
ULONGLONG ReadableBefore(ULONGLONG address, ULONGLONG want, bool code)
{
    MappingQuery query{address};
    if (!GoForEachMapping(&VisitForMappingQuery, &query) || !query.readable || (code && !query.executable)) return 0;
    return address - query.start < want ? address - query.start : want;
}

bool ReadableAt(ULONGLONG address, ULONGLONG length, bool code)
{
    MappingQuery query{address};
    return GoForEachMapping(&VisitForMappingQuery, &query) && query.readable && (!code || query.executable) &&
           query.end - address >= length;
}

// What the bytes before a return address say about the call that pushed it.
enum class CallKind { None, Direct, ThroughSlot, Indirect };

struct CallSite {
    CallKind kind = CallKind::None;
    ULONGLONG address = 0;  // the target of a direct call, the slot of a call through memory
};

// Decodes the call instruction that ends at the address, if one does: E8
// with a 32-bit displacement, or FF /2 in its register and memory forms (a
// REX prefix sits before the FF and changes no length counted here).
CallSite CallEndingAt(ULONGLONG address)
{
    CallSite site;
    const ULONGLONG before = ReadableBefore(address, 7, true);
    if (before < 2) return site;
    auto byteBefore = [address](ULONGLONG n) { return ReadCodeByte(address - n); };
    if (before >= 5 && byteBefore(5) == 0xE8) {
        site.kind = CallKind::Direct;
        site.address = address + static_cast<ULONGLONG>(ReadInt32(address - 4));
        return site;
    }
    if (before >= 6 && byteBefore(6) == 0xFF && byteBefore(5) == 0x15) {
        site.kind = CallKind::ThroughSlot;  // call *disp32(%rip)
        site.address = address + static_cast<ULONGLONG>(ReadInt32(address - 4));
        return site;
    }
    // FF, then a ModRM byte whose reg field is 2; n is the instruction's length.
    auto modRmCall = [&](ULONGLONG n, unsigned* mod, unsigned* rm) {
        if (before < n || byteBefore(n) != 0xFF || (byteBefore(n - 1) & 0x38) != 0x10) return false;
        *mod = byteBefore(n - 1) >> 6;
        *rm = byteBefore(n - 1) & 7;
        return true;
    };
    unsigned mod = 0;
    unsigned rm = 0;
    const bool call =
        (modRmCall(2, &mod, &rm) && (mod == 3 || (mod == 0 && rm != 4 && rm != 5))) ||
        (modRmCall(3, &mod, &rm) && ((mod == 1 && rm != 4) || (mod == 0 && rm == 4 && (byteBefore(1) & 7) != 5))) ||
        (modRmCall(4, &mod, &rm) && mod == 1 && rm == 4) || (modRmCall(6, &mod, &rm) && mod == 2 && rm != 4) ||
        (modRmCall(7, &mod, &rm) && ((mod == 2 && rm == 4) || (mod == 0 && rm == 4 && (byteBefore(5) & 7) == 5)));
    if (call) site.kind = CallKind::Indirect;
    return site;
}

// The function a call enters, when the code tells it: a direct call's target,
// past a linkage-table stub to the function its slot holds, or the function a
// call through a slot reads.
bool CalledFunction(const CallSite& site, ULONGLONG* function)
{
    ULONGLONG slot = 0;
    if (site.kind == CallKind::ThroughSlot) {
        slot = site.address;
    } else if (site.kind == CallKind::Direct) {
        *function = site.address;
        // A stub "jmp *disp32(%rip)", after an optional endbr64 and bnd prefix.
        ULONGLONG at = site.address;
        if (!ReadableAt(at, 11, true)) return true;
        if (ReadCodeByte(at) == 0xF3 && ReadCodeByte(at + 1) == 0x0F && ReadCodeByte(at + 2) == 0x1E &&
            ReadCodeByte(at + 3) == 0xFA) {
            at += 4;
        }
        if (ReadCodeByte(at) == 0xF2) ++at;
        if (ReadCodeByte(at) != 0xFF || ReadCodeByte(at + 1) != 0x25) return true;
        slot = at + 6 + static_cast<ULONGLONG>(ReadInt32(at + 2));
    } else {
        return false;
    }
    if (slot % sizeof(ULONGLONG) != 0 || !ReadableAt(slot, sizeof(ULONGLONG), false)) return false;
    *function = ReadWord(slot);
    return true;
}

// How far into a function the faulting instruction may lie for the function
// to count as the one a call entered.
constexpr ULONGLONG kFunctionReach = 64 * 1024;

bool Enters(ULONGLONG function, ULONGLONG pc) { return function <= pc && pc - function < kFunctionReach; }

// Whether the function that faulted has no frame of its own: a leaf built
// without one (the compiler drops it at high optimisation), or a fault on the
// first instruction of a prologue (a stack overflow). Then the return address
// into its caller is still the word at the stack pointer and the frame
// pointer is the caller's. The word must follow a call; when that call names
// its target, the target must hold the faulting instruction. The frame
// record's own return address wins when its call names a function that holds
// the faulting instruction more closely: then the word at the stack pointer
// is a stale one in the function's own frame.
bool ReturnAddressAtStackPointer(ULONGLONG pc, ULONGLONG sp, ULONGLONG fp, ULONGLONG high, ULONGLONG* returnAddress)
{
    if (sp % sizeof(ULONGLONG) != 0 || high < sizeof(ULONGLONG) || sp > high - sizeof(ULONGLONG)) return false;
    const ULONGLONG candidate = ReadWord(sp);
    const CallSite site = CallEndingAt(candidate);
    if (site.kind == CallKind::None) return false;
    ULONGLONG function = 0;
    const bool named = CalledFunction(site, &function);
    if (named && !Enters(function, pc)) return false;
    if (fp % sizeof(ULONGLONG) == 0 && fp >= sp && high >= 16 && fp <= high - 16) {
        ULONGLONG recordFunction = 0;
        if (CalledFunction(CallEndingAt(ReadWord(fp + sizeof(ULONGLONG))), &recordFunction) &&
            Enters(recordFunction, pc) && (!named || recordFunction > function)) {
            return false;
        }
    }
    *returnAddress = candidate;
    return true;
}

#else

bool ReturnAddressAtStackPointer(ULONGLONG, ULONGLONG, ULONGLONG, ULONGLONG, ULONGLONG*) { return false; }

#endif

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
    frames[0].frameSize = static_cast<DWORD>(regs.fp - regs.sp);
    int count = 1;
    ULONGLONG returnAddress = 0;
    if (count < maxFrames && ReturnAddressAtStackPointer(regs.pc, regs.sp, regs.fp, high, &returnAddress)) {
        // The faulting function has no frame; the caller's part of the stack
        // runs from the slot of the return address to its frame record.
        frames[0].frameSize = 0;
        frames[1].executionAddress = returnAddress;
        frames[1].frameAddress = regs.sp;
        frames[1].frameSize = static_cast<DWORD>(regs.fp - regs.sp);
        count = 2;
    }
    ULONGLONG p = regs.fp;
    while (count < maxFrames && p != 0 && p % sizeof(ULONGLONG) == 0 && p >= regs.sp && high >= 16 && p <= high - 16) {
        const ULONGLONG saved = ReadWord(p);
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
    if (!GoStackHighEnd(RegistersOf(context).sp, &high)) high = 0;
    return GoWalkStack(context, high, frames, maxFrames);
}

bool GoStackHighEnd(ULONGLONG address, ULONGLONG* high)
{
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
    Capture& capture = t_captures[t_nextCapture++ % kCaptureSlots];
    const Registers regs = RegistersOf(pointers->ContextRecord);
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
        const int count = capture.count < maxFrames ? capture.count : maxFrames;
        for (int i = 0; i < count; ++i) frames[i] = capture.frames[i];
        return count;
    }
    return -1;
}
