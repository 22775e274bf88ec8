// covers the kernel objects and the lock guard (GoAutoLock)
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/object/GoKernelObject.h"

#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(GoKernelEvent, ManualAndAutoReset)
{
    // As these checks show, the first argument selects manual reset and the second sets the
    // initial signalled state.
    CGoKernelEvent manual(true, false);
    EXPECT_EQ(WAIT_TIMEOUT, manual.Wait(0));
    manual.Set();
    EXPECT_EQ(WAIT_OBJECT_0, manual.Wait(0));
    EXPECT_EQ(WAIT_OBJECT_0, manual.Wait(0));  // stays signalled
    manual.Reset();
    EXPECT_EQ(WAIT_TIMEOUT, manual.Wait(0));

    CGoKernelEvent automatic(false, true);
    EXPECT_EQ(WAIT_OBJECT_0, automatic.Wait(0));
    EXPECT_EQ(WAIT_TIMEOUT, automatic.Wait(0));  // consumed by the first wait
}

TEST(GoKernelEvent, SetWakesAWaitingThread)
{
    CGoKernelEvent event(false, false);
    std::atomic<DWORD> result{WAIT_FAILED};
    // The waiter may block before or after Set runs; either way the auto-reset event releases it
    // once.
    std::thread waiter([&] { result = event.Wait(INFINITE); });
    event.Set();
    waiter.join();
    EXPECT_EQ(WAIT_OBJECT_0, result.load());
    // Releasing the waiter consumed the signal of the auto-reset event.
    EXPECT_FALSE(event.IsSignalled());
}

TEST(GoKernelEvent, PulseWithoutWaitersLeavesItUnsignalled)
{
    CGoKernelEvent event(true, true);
    // No thread is waiting, so the pulse only clears the initially set event.
    event.Pulse();
    EXPECT_EQ(WAIT_TIMEOUT, event.Wait(0));
}

TEST(GoAtomicFlag, ExactlyOneRacerWins)
{
    CGoAtomicFlag flag;
    std::atomic<int> winners{0};
    std::vector<std::thread> racers;
    // Eight threads race on one flag; TrySet must return true to exactly one of them.
    for (int i = 0; i < 8; ++i)
        racers.emplace_back([&] {
            if (flag.TrySet()) ++winners;
        });
    for (auto& t : racers) t.join();
    EXPECT_EQ(1, winners.load());
    EXPECT_TRUE(flag.IsSet());
    flag.Clear();
    EXPECT_FALSE(flag.IsSet());
    // After Clear, the flag can be won again.
    EXPECT_TRUE(flag.TrySet());
}

TEST(GoMutex, OwnedElsewhereTimesOutAtOnceAndIsRecursiveForTheOwner)
{
    CGoMutex mutex("debuglog");
    // The owner waits twice without blocking, so two releases are needed below.
    ASSERT_EQ(WAIT_OBJECT_0, mutex.Wait(0));
    ASSERT_EQ(WAIT_OBJECT_0, mutex.Wait(0));

    DWORD other = 0;
    BOOL otherRelease = TRUE;
    DWORD otherError = 0;
    std::thread t([&] {
        other = mutex.Wait(0);
        otherRelease = mutex.Release();
        // Read at once in the same thread, since the last error is kept per thread.
        otherError = GetLastError();
    });
    t.join();
    EXPECT_EQ(WAIT_TIMEOUT, other);
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(ERROR_NOT_OWNER, otherError);

    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(mutex.Release());
    // Only after both releases can another thread take the mutex without waiting.
    std::thread t2([&] {
        other = mutex.Wait(0);
        mutex.Release();
    });
    t2.join();
    EXPECT_EQ(WAIT_OBJECT_0, other);
}

TEST(GoSemaphore, CountsUpToItsMaximum)
{
    // Initial count 1 and maximum 2.
    CGoSemaphore semaphore(1, 2);
    EXPECT_EQ(WAIT_OBJECT_0, semaphore.Wait(0));
    // The first wait took the count to zero, so even a 10 ms wait times out.
    EXPECT_EQ(WAIT_TIMEOUT, semaphore.Wait(10));
    EXPECT_TRUE(semaphore.Release());
    EXPECT_TRUE(semaphore.Release());
    // The count would exceed its maximum of 2, so this release fails.
    EXPECT_FALSE(semaphore.Release());
    EXPECT_EQ(ERROR_TOO_MANY_POSTS, GetLastError());
}

// Entered again by their holder, and left after a try whose result the
// analysis cannot read: what these locks allow and clang's analysis of
// them does not follow.
bool NestedGuardsKeepOthersOut(CGoCriticalSection& section) NO_THREAD_SAFETY_ANALYSIS
{
    // Two guards on the same section show that it lets its holder enter again; both leave on
    // return.
    CGoAutoLock outer(&section);
    CGoAutoLock inner(&section);
    // Starts true, so the function reports success only if the other thread's TryEnter really
    // failed.
    bool entered = true;
    std::thread t([&] { entered = section.TryEnter(); });
    t.join();
    return !entered;
}

bool EntersAgainAndLeavesTwice(CGoCriticalSectionEx& spinning) NO_THREAD_SAFETY_ANALYSIS
{
    spinning.Enter();
    // A recursive try by the holder; each entry needs its own leave, given here once by the member
    // and once by the free function.
    const bool again = spinning.TryEnter();
    spinning.Leave();
    GoLeaveCriticalSectionEx(&spinning);
    return again;
}

TEST(GoCriticalSection, RecursiveAndFlagged)
{
    CGoCriticalSection section;
    EXPECT_TRUE(NestedGuardsKeepOthersOut(section));
    // With the guards gone, another thread can now enter.
    std::thread t([&]() NO_THREAD_SAFETY_ANALYSIS {
        EXPECT_TRUE(section.TryEnter());
        section.Leave();
    });
    t.join();

    CGoFlagCriticalSection flagged;
    std::atomic<bool> flag{false};
    // Enter sets the given flag and Leave clears it, so the flag shows whether the section is
    // held.
    flagged.Enter(flag);
    EXPECT_TRUE(flag.load());
    flagged.Leave(flag);
    EXPECT_FALSE(flag.load());

    CGoCriticalSectionEx spinning;
    EXPECT_TRUE(EntersAgainAndLeavesTwice(spinning));
    bool other = false;
    std::thread t2([&]() NO_THREAD_SAFETY_ANALYSIS {
        other = spinning.TryEnter();
        if (other) spinning.Leave();
    });
    t2.join();
    // Succeeds only if both entries of the earlier call were left.
    EXPECT_TRUE(other);
}

}  // namespace
