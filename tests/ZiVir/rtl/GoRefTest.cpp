// covers CGoRef, CGoRefHolder, CGoDynamicOnly and CGoEvent
#include "ZiVir/rtl/object/GoEvent.h"
#include "ZiVir/rtl/object/GoRef.h"
#include "ZiVir/rtl/object/GoRefPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Two interfaces sharing the one count through the virtual base.
class First : public virtual CGoRef {
public:
    int first = 1;
};
class Second : public virtual CGoRef {
public:
    int second = 2;
};
class Both : public First, public Second {
public:
    explicit Both(std::atomic<int>& deletions) : m_deletions(deletions) {}
    ~Both() override { ++m_deletions; }

private:
    std::atomic<int>& m_deletions;
};

TEST(GoRefHolder, OneCountThroughEveryBaseAndTheLastReleaseDeletes)
{
    std::atomic<int> deletions = 0;
    CGoRefHolder<Both>* object = CGoRefHolder<Both>::Create(deletions);
    ASSERT_NE(nullptr, object);
    First* first = object;
    Second* second = object;
    EXPECT_EQ(2, first->AddRef());
    EXPECT_EQ(3, second->AddRef());
    EXPECT_EQ(2, second->Release());
    EXPECT_EQ(1, first->Release());
    EXPECT_EQ(0, deletions);
    CGoRef* base = second;
    EXPECT_EQ(0, base->Release());
    EXPECT_EQ(1, deletions);
}

TEST(GoRefHolder, SmartPointerHoldsTheInterfaceCount)
{
    std::atomic<int> deletions = 0;
    CGoRefPtr<Second> held = CGoRefPtr<Second>::Adopt(CGoRefHolder<Both>::Create(deletions));
    {
        CGoRefPtr<Second> copy(held);
        CGoRefPtr<First> other(static_cast<Both*>(held.Get()));
        EXPECT_EQ(4, held->AddRef());  // held, copy, other and this one
        held->Release();
    }
    EXPECT_EQ(0, deletions);
    held.Reset();
    EXPECT_EQ(1, deletions);
}

TEST(GoEvent, NewEventIsNotSignalledAndOneSetReleasesOneWait)
{
    CGoRefPtr<CGoEvent> event;
    ASSERT_TRUE(event.Create());
    EXPECT_EQ(WAIT_TIMEOUT, event->Wait(0));

    event->Set();
    EXPECT_EQ(WAIT_OBJECT_0, event->Wait(0));
    EXPECT_EQ(WAIT_TIMEOUT, event->Wait(0));  // the first wait took the signal

    event->Set();
    event->Reset();
    EXPECT_EQ(WAIT_TIMEOUT, event->Wait(0));

    // A waiter on another thread is released by a later Set.
    std::thread waiter([&event] { EXPECT_EQ(WAIT_OBJECT_0, event->Wait(INFINITE)); });
    event->Set();
    waiter.join();

    // Another holder keeps the event alive; the last release frees it.
    CGoRefPtr<CGoEvent> second(event.Get());
    event.Reset();
    EXPECT_EQ(WAIT_TIMEOUT, second->Wait(0));
}

}  // namespace
