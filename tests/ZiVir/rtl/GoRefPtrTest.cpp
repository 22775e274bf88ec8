// covers CGoRefCounter and CGoRefPtr
#include "ZiVir/rtl/object/GoRefCounter.h"
#include "ZiVir/rtl/object/GoRefPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Tracked adds one to a counter owned by the test each time it is destroyed, so a test can see
// exactly when, and how many times, a final Release deleted an object. The counter is a local of
// each test, and every object is released before that local goes away.
class Tracked : public CGoRefCounter {
public:
    explicit Tracked(std::atomic<int>& deletions) : m_deletions(deletions) {}
    ~Tracked() override { ++m_deletions; }

private:
    std::atomic<int>& m_deletions;
};

// A second base before the counter, so the counter part sits inside the object.
class Payload {
public:
    virtual ~Payload() = default;
    int value[4] = {1, 2, 3, 4};
};
// Payload comes first in the base list, so the CGoRefCounter part sits at a nonzero offset.
// Releasing through a CGoRefCounter pointer must still run the whole destructor chain and free the
// whole allocation.
class TrackedWithPayload : public Payload, public Tracked {
public:
    using Tracked::Tracked;
};

TEST(GoRefCounter, CountsFromOneAndTheReleaseToZeroDeletesTheWholeObject)
{
    std::atomic<int> deletions = 0;
    // A new object starts at count 1, which is the creator's reference. AddRef and Release return
    // the new count: 1, then 2, then 1, then 0. Deletion happens only on the step to zero.
    CGoRefCounter* object = new TrackedWithPayload(deletions);
    EXPECT_EQ(1, object->GetRefCount());
    EXPECT_EQ(2, object->AddRef());
    EXPECT_EQ(1, object->Release());
    EXPECT_EQ(0, deletions);
    EXPECT_EQ(0, object->Release());
    EXPECT_EQ(1, deletions);
}

// An object whose last reference is gone takes no new one, even from code
// that still finds it (here its own destructor).
TEST(GoRefCounter, AddRefIfAliveRefusesAnObjectWhoseLastReferenceIsGone)
{
    struct Dying : CGoRefCounter {
        ~Dying() override { addedWhileDying = AddRefIfAlive(); }
        bool& addedWhileDying;
        explicit Dying(bool& added) : addedWhileDying(added) {}
    };
    // It starts as true, so the final check proves that the destructor assigned false.
    bool addedWhileDying = true;
    auto* object = new Dying(addedWhileDying);
    // While the count is 1 the call succeeds and raises it to 2. The two Releases then reach zero
    // and run the destructor, and there the same call has to fail.
    EXPECT_TRUE(object->AddRefIfAlive());
    EXPECT_EQ(2, object->GetRefCount());
    object->Release();
    object->Release();
    EXPECT_FALSE(addedWhileDying);
}

TEST(GoRefPtr, AssignAttachAdoptCopyAndMove)
{
    std::atomic<int> deletions = 0;
    auto* first = new Tracked(deletions);
    auto* second = new Tracked(deletions);
    {
        CGoRefPtr<Tracked> holder;
        EXPECT_FALSE(holder);
        // Assigning a raw pointer adds the holder's reference to the creator's, which makes 2.
        holder = first;
        EXPECT_EQ(2, first->GetRefCount());
        holder = first;  // already held: no second reference
        EXPECT_EQ(2, first->GetRefCount());

        CGoRefPtr<Tracked> copy(holder);
        EXPECT_EQ(3, first->GetRefCount());
        // The move hands copy's reference to moved, so the count stays at 3.
        CGoRefPtr<Tracked> moved(std::move(copy));
        EXPECT_FALSE(copy);
        EXPECT_EQ(3, first->GetRefCount());

        // Attach takes the caller's reference over and releases the old
        // object exactly once.
        holder.Attach(second);
        // first drops from 3 to 2 because holder let go of it. second stays at 1 because its
        // creator's reference was taken over rather than added to.
        EXPECT_EQ(2, first->GetRefCount());
        EXPECT_EQ(1, second->GetRefCount());
        moved.Reset();
        EXPECT_EQ(1, first->GetRefCount());

        // Adopt takes over the creator's single reference without adding one. Detach later hands
        // it back, so adopted's destructor does not release first again.
        CGoRefPtr<Tracked> adopted = CGoRefPtr<Tracked>::Adopt(first);
        EXPECT_EQ(1, first->GetRefCount());
        EXPECT_EQ(first, adopted.Get());
        Tracked* detached = adopted.Detach();
        EXPECT_EQ(first, detached);
        EXPECT_EQ(0, deletions);
        detached->Release();
        EXPECT_EQ(1, deletions);
    }
    // Leaving the scope drops holder's reference to second, which was its only one.
    EXPECT_EQ(2, deletions);  // the holder gave back the second one
}

TEST(GoRefPtr, CopiesOnManyThreadsLeaveTheCountBalanced)
{
    std::atomic<int> deletions = 0;
    // After Adopt, shared holds the only reference, so the expected count after all threads finish
    // is 1.
    CGoRefPtr<Tracked> shared = CGoRefPtr<Tracked>::Adopt(new Tracked(deletions));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 5000; ++i) {
                CGoRefPtr<Tracked> copy(shared);
                CGoRefPtr<Tracked> another;
                // Assigning a raw pointer adds another reference, which is released when another
                // goes out of scope. Every AddRef in the loop is paired with a Release.
                another = copy.Get();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(1, shared->GetRefCount());
    shared.Reset();
    EXPECT_EQ(1, deletions);
}

TEST(GoRefPtr, RacingAttachesReleaseEveryObjectOnce)
{
    std::atomic<int> deletions = 0;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    {
        CGoRefPtr<Tracked> holder;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                // All threads Attach to the same holder at once. Each new object comes in at count
                // 1 and each replaced object is released once. The last object left is freed by
                // holder's destructor, so the deletions must total 4 × 2000 = 8000.
                for (int i = 0; i < kPerThread; ++i) holder.Attach(new Tracked(deletions));
            });
        }
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(kThreads * kPerThread, deletions);
}

}  // namespace
