/*
 * Exercises the thread's autorelease pools: an object added to the innermost open pool gets one
 * reference held by that pool, and a nested pool releases its objects when its scope ends. Adding
 * with no pool open only logs the caller's file and line. The same rules run on a thread the
 * library did not start and on one started through CGoThread, where the pool slot must still have
 * its cell, holding 0, after the pools end.
 */
#include "ZiVir/rtl/thread/GoAutoreleasePool.h"

#include "ZiVir/rtl/object/GoRef.h"
#include "ZiVir/rtl/thread/GoThread.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

namespace {

class Object : public virtual CGoRef {
public:
    explicit Object(std::atomic<int>& deletions) : m_deletions(deletions) {}
    ~Object() override { ++m_deletions; }

private:
    std::atomic<int>& m_deletions;
};

CGoRef* NewObject(std::atomic<int>& deletions) { return CGoRefHolder<Object>::Create(deletions); }

// Reads the current reference count: the AddRef first keeps Release from reaching zero, and
// Release returns the count left, which is the count before the call.
LONG CountOf(CGoRef* object)
{
    object->AddRef();
    return object->Release();
}

// The pool rules, run on whatever thread calls it.
void CheckPoolRules()
{
    std::atomic<int> deletions = 0;
    CGoRef* kept = NewObject(deletions);
    CGoRef* inner = NewObject(deletions);
    CGoRef* later = NewObject(deletions);
    {
        CGoAutoreleasePool outer;
        // Added twice, held once.
        GoAddToAutoreleasePool(kept, __FILE__, __LINE__);
        GoAddToAutoreleasePool(kept, __FILE__, __LINE__);
        // One reference comes from NewObject and one from the pool, so the second add of the same
        // object took no further reference.
        EXPECT_EQ(2, CountOf(kept));
        {
            CGoAutoreleasePool nested;
            GoAddToAutoreleasePool(inner, __FILE__, __LINE__);
            inner->Release();  // the pool now holds the only reference
            EXPECT_EQ(0, deletions);
        }
        EXPECT_EQ(1, deletions);                            // the inner pool's end released it
        GoAddToAutoreleasePool(later, __FILE__, __LINE__);  // goes to the outer pool
        later->Release();
        EXPECT_EQ(1, deletions);
    }
    // The outer pool's end deleted later and dropped its hold on kept, which is left with only the
    // reference from NewObject.
    EXPECT_EQ(2, deletions);
    EXPECT_EQ(1, CountOf(kept));
    kept->Release();
    EXPECT_EQ(3, deletions);
}

class CPoolThread : public CGoThread {
public:
    explicit CPoolThread(std::function<void()> body) : m_body(std::move(body)) {}
    // Waits for Run to finish, so m_body is not destroyed while the thread may still call it.
    ~CPoolThread() override { WaitForEnd(INFINITE); }
    DWORD Run() override
    {
        m_body();
        return 0;
    }

private:
    std::function<void()> m_body;
};

TEST(GoAutoreleasePool, RulesOnAThreadTheLibraryDidNotStart) { CheckPoolRules(); }

TEST(GoAutoreleasePool, RulesOnALibraryThreadKeepItsCell)
{
    CPoolThread thread([] {
        CheckPoolRules();
        EXPECT_TRUE(GoGetAutoreleasePoolSlot().HasCell());
        EXPECT_EQ(0u, GoGetAutoreleasePoolSlot().GetValue());
    });
    ASSERT_EQ(S_OK, thread.Start());
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), thread.WaitForEnd(INFINITE));
}

TEST(GoAutoreleasePool, AddWithoutPoolLogsAndKeepsTheCount)
{
    vmtest::TestLogCapture log;
    std::atomic<int> deletions = 0;
    CGoRef* object = NewObject(deletions);
    GoAddToAutoreleasePool(object, "caller.cpp", 42);
    // No pool took a reference: the count stays at the 1 that NewObject gave, and the single
    // Release at the end deletes the object.
    EXPECT_EQ(1, CountOf(object));
    EXPECT_NE(std::string::npos,
              log.Take().find("Add object at file: caller.cpp line: 42 when autoreleasepool isn't initialized"));
    {
        CGoAutoreleasePool pool;
    }
    // The pool's end leaves the thread without a pool again.
    GoAddToAutoreleasePool(object, "caller.cpp", 43);
    EXPECT_NE(std::string::npos, log.Take().find("line: 43"));
    object->Release();
    EXPECT_EQ(1, deletions);
}

}  // namespace
