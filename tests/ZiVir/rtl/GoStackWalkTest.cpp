#include "ZiVir/rtl/except/GoStackWalk.h"

#include "tests/support/TestNoIpa.h"

#include <gtest/gtest.h>

#include <ucontext.h>

#include <cstdint>
#include <vector>

namespace {

// A made-up stack: word slots, with frame records (saved frame pointer,
// return address) where a case puts them.
class FakeStack {
public:
    static constexpr int kWords = 64;

    ULONGLONG At(int word) const { return reinterpret_cast<ULONGLONG>(&m_words[word]); }
    void Frame(int word, ULONGLONG savedFramePointer, ULONGLONG returnAddress)
    {
        m_words[word] = savedFramePointer;
        m_words[word + 1] = returnAddress;
    }
    ULONGLONG High() const { return At(0) + sizeof m_words; }

    ucontext_t Context(ULONGLONG pc, int spWord, ULONGLONG fp) const
    {
        ucontext_t context{};
#if defined(__x86_64__)
        context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(pc);
        context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(At(spWord));
        context.uc_mcontext.gregs[REG_RBP] = static_cast<greg_t>(fp);
#elif defined(__aarch64__)
        context.uc_mcontext.pc = pc;
        context.uc_mcontext.sp = At(spWord);
        context.uc_mcontext.regs[29] = fp;
#endif
        return context;
    }

private:
    alignas(16) ULONGLONG m_words[kWords] = {};
};

TEST(GoStackWalk, FollowsTheFrameChainUntilItEnds)
{
    FakeStack stack;
    stack.Frame(4, stack.At(10), 0x1111);
    stack.Frame(10, stack.At(20), 0x2222);
    stack.Frame(20, 0, 0x3333);  // the outermost frame: no saved frame pointer
    const ucontext_t context = stack.Context(0xAAAA, 0, stack.At(4));

    GoRawFrame frames[8];
    ASSERT_EQ(3, GoWalkStack(&context, stack.High(), frames, 8));
    EXPECT_EQ(0xAAAAu, frames[0].executionAddress);
    EXPECT_EQ(stack.At(0), frames[0].frameAddress);
    EXPECT_EQ(4 * sizeof(ULONGLONG), frames[0].frameSize);
    EXPECT_EQ(0x1111u, frames[1].executionAddress);
    EXPECT_EQ(stack.At(4), frames[1].frameAddress);
    EXPECT_EQ(6 * sizeof(ULONGLONG), frames[1].frameSize);
    EXPECT_EQ(0x2222u, frames[2].executionAddress);
    EXPECT_EQ(stack.At(10), frames[2].frameAddress);
}

TEST(GoStackWalk, ABrokenChainEndsTheWalkInsideTheStack)
{
    struct Case {
        const char* what;
        int savedWord;  // where the second frame's record points; -1 outside the stack
        int expected;
    };
    for (const Case& c :
         {Case{"points down the stack", 2, 3}, Case{"points at itself", 10, 3}, Case{"points past the stack", -1, 3}}) {
        FakeStack stack;
        stack.Frame(4, stack.At(10), 0x1111);
        const ULONGLONG saved = c.savedWord >= 0 ? stack.At(c.savedWord) : stack.High() + 4096;
        stack.Frame(10, saved, 0x2222);
        stack.Frame(2, stack.At(4), 0x9999);
        const ucontext_t context = stack.Context(0xAAAA, 0, stack.At(4));
        GoRawFrame frames[8];
        EXPECT_EQ(c.expected, GoWalkStack(&context, stack.High(), frames, 8)) << c.what;
    }
}

TEST(GoStackWalk, FramePointerZeroGivesOneFrame)
{
    FakeStack stack;
    const ucontext_t context = stack.Context(0xAAAA, 0, 0);
    GoRawFrame frames[4];
    EXPECT_EQ(1, GoWalkStack(&context, stack.High(), frames, 4));
    // A frame pointer below the stack pointer is no frame either.
    const ucontext_t below = stack.Context(0xAAAA, 8, stack.At(4));
    EXPECT_EQ(1, GoWalkStack(&below, stack.High(), frames, 4));
}

TEST(GoStackWalk, StopsAtTheFrameCount)
{
    FakeStack stack;
    for (int word = 2; word < 40; word += 4) stack.Frame(word, stack.At(word + 4), 0x1000u + word);
    const ucontext_t context = stack.Context(0xAAAA, 0, stack.At(2));
    GoRawFrame frames[5];
    EXPECT_EQ(5, GoWalkStack(&context, stack.High(), frames, 5));
}

#if defined(__x86_64__)

// Each returns the address its call returns to, so a test gets real return
// addresses of direct and indirect calls into known functions.
VM_TEST_NOIPA ULONGLONG ReturnFromFirst() { return reinterpret_cast<ULONGLONG>(__builtin_return_address(0)); }
VM_TEST_NOIPA ULONGLONG ReturnFromSecond() { return reinterpret_cast<ULONGLONG>(__builtin_return_address(0)); }

// A function that faults before it sets up a frame (an optimised leaf, or a
// stack overflow on its first push) leaves its caller's return address at the
// stack pointer and its caller's frame pointer in place. The word there is
// taken as frame 1 only when it follows a call that may have entered the
// faulting function.
TEST(GoStackWalk, TakesTheCallersReturnAddressAtTheStackPointerOfAFunctionWithoutFrame)
{
    const ULONGLONG returnFromFirst = ReturnFromFirst();
    const ULONGLONG returnFromSecond = ReturnFromSecond();
    ULONGLONG (*volatile indirect)() = &ReturnFromFirst;
    const ULONGLONG returnFromIndirect = indirect();
    const auto first = reinterpret_cast<ULONGLONG>(&ReturnFromFirst);
    const auto second = reinterpret_cast<ULONGLONG>(&ReturnFromSecond);
    const ULONGLONG low = first < second ? first : second;
    const ULONGLONG high = first < second ? second : first;
    const ULONGLONG returnFromLow = first < second ? returnFromFirst : returnFromSecond;
    const ULONGLONG returnFromHigh = first < second ? returnFromSecond : returnFromFirst;

    FakeStack stack;
    struct Case {
        const char* what;
        ULONGLONG atStackPointer;
        ULONGLONG pc;
        ULONGLONG recordReturn;
        bool taken;
    };
    for (const Case& c : {
             Case{"a direct call into the faulting function", returnFromFirst, first, 0x1111, true},
             Case{"an indirect call (here through a null pointer)", returnFromIndirect, 0, 0x1111, true},
             Case{"a word that is no code", stack.At(30), first, 0x1111, false},
             Case{"a call into another function", returnFromHigh, low, 0x1111, false},
             Case{"the frame record's call enters the faulting function more closely", returnFromLow, high + 1,
                  returnFromHigh, false},
             Case{"the frame record's call enters a function lying before it", returnFromHigh, high + 1, returnFromLow,
                  true},
         }) {
        stack.Frame(4, stack.At(10), c.recordReturn);
        stack.Frame(10, 0, 0x2222);
        const ucontext_t context = stack.Context(c.pc, 0, stack.At(4));
        stack.Frame(0, c.atStackPointer, 0);  // the word at the stack pointer

        GoRawFrame frames[8];
        const int count = GoWalkStack(&context, stack.High(), frames, 8);
        EXPECT_EQ(c.pc, frames[0].executionAddress) << c.what;
        if (c.taken) {
            ASSERT_EQ(3, count) << c.what;
            EXPECT_EQ(0u, frames[0].frameSize) << c.what;
            EXPECT_EQ(c.atStackPointer, frames[1].executionAddress) << c.what;
            EXPECT_EQ(stack.At(0), frames[1].frameAddress) << c.what;
            EXPECT_EQ(4 * sizeof(ULONGLONG), frames[1].frameSize) << c.what;
            EXPECT_EQ(c.recordReturn, frames[2].executionAddress) << c.what;
        } else {
            ASSERT_EQ(2, count) << c.what;
            EXPECT_EQ(4 * sizeof(ULONGLONG), frames[0].frameSize) << c.what;
            EXPECT_EQ(c.recordReturn, frames[1].executionAddress) << c.what;
        }
    }
}

#endif

// The capture belongs to its fault: the same record slot with another
// context (a later fault) finds none.
TEST(GoStackWalk, CaptureIsTakenOnlyForItsOwnFault)
{
    // The thread's captures outlive a run of this test, and a repeated run
    // lays its record and stack at the same addresses: each run faults at
    // an address of its own, so it never finds the capture of the one before.
    static ULONGLONG s_runs = 0;
    const ULONGLONG faultAddress = 0xAAAA0000u + 0x10u * ++s_runs;

    FakeStack stack;
    stack.Frame(4, stack.At(8), 0x1111);
    ucontext_t context = stack.Context(faultAddress, 0, stack.At(4));
    EXCEPTION_RECORD record;
    EXCEPTION_POINTERS pointers{&record, &context};

    GoRawFrame frames[kGoStackFrameCount];
    EXPECT_EQ(-1, GoTakeFaultStack(&pointers, frames, kGoStackFrameCount));
    GoCaptureFaultStack(&pointers);
    ASSERT_EQ(2, GoTakeFaultStack(&pointers, frames, kGoStackFrameCount));
    EXPECT_EQ(faultAddress, frames[0].executionAddress);
    EXPECT_EQ(0x1111u, frames[1].executionAddress);

    context = stack.Context(faultAddress + 8, 0, stack.At(4));
    EXPECT_EQ(-1, GoTakeFaultStack(&pointers, frames, kGoStackFrameCount));
}

}  // namespace
