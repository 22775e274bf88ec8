// covers CGoCallBackBase's completion tree and the live-object counter
#include "ZiVir/rtl/thread/gocallback.h"

#include "tests/support/TestCallBack.h"
#include "tests/support/TestLiveObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using vmtest::CallBackRecord;
using vmtest::TestCallBack;

TEST(GoCallBackTree, ParentRunsOnceWithTheLastChildsResultAndFlag)
{
    CallBackRecord parentRecord;
    CallBackRecord firstRecord;
    CallBackRecord secondRecord;
    auto* parent = new TestCallBack(parentRecord);
    auto* first = new TestCallBack(firstRecord, parent);
    auto* second = new TestCallBack(secondRecord, parent);
    // Each child constructed with a parent holds a reference to it, so two children plus the
    // parent's own reference make 3.
    EXPECT_EQ(3, parent->GetRefCount());

    EXPECT_EQ(E_ACCESSDENIED, first->CallBack(E_ACCESSDENIED, TRUE));
    EXPECT_EQ(0, parentRecord.calls);
    // The first child to finish only drops its reference to the parent; the parent waits for the
    // other child.
    EXPECT_EQ(2, parent->GetRefCount());

    // The parent's own result comes back through the last child.
    EXPECT_EQ(E_ABORT, second->CallBack(E_ABORT, FALSE));
    EXPECT_EQ(1, parentRecord.calls);
    EXPECT_EQ(E_ABORT, parentRecord.result);
    // The parent runs with the last child's result and synchronous flag, not with those the first
    // child passed.
    EXPECT_EQ(FALSE, parentRecord.synchronous);
    EXPECT_EQ(1, firstRecord.calls);
    EXPECT_EQ(1, secondRecord.calls);
}

TEST(GoCallBackTree, OutsideReferenceKeepsTheParentFromRunning)
{
    CallBackRecord parentRecord;
    CallBackRecord childRecord;
    auto* parent = new TestCallBack(parentRecord);
    parent->AddRef();
    (new TestCallBack(childRecord, parent))->CallBack(S_OK, TRUE);
    EXPECT_EQ(0, parentRecord.calls);
    // The outside reference leaves the count at 2 after the child finishes, so the child's
    // completion does not run the parent; after Release, only the explicit CallBack below runs it.
    EXPECT_EQ(2, parent->GetRefCount());
    parent->Release();
    parent->CallBack(S_OK, TRUE);  // its own pending reference
    EXPECT_EQ(1, parentRecord.calls);
}

TEST(GoCallBackTree, AbandonChainsOnlyToAbandon)
{
    CallBackRecord rootRecord;
    CallBackRecord middleRecord;
    CallBackRecord leafRecord;
    auto* root = new TestCallBack(rootRecord);
    auto* middle = new TestCallBack(middleRecord, root);
    auto* leaf = new TestCallBack(leafRecord, middle);
    leaf->Abandon();
    EXPECT_EQ(1, middleRecord.abandons);
    EXPECT_EQ(1, rootRecord.abandons);
    EXPECT_EQ(0, middleRecord.calls + rootRecord.calls + leafRecord.calls);
}

TEST(GoCallBackTree, ChildrenFinishingOnManyThreadsRunTheParentOnce)
{
    vmtest::TestLiveObjects live;
    constexpr int kChildren = 400;
    CallBackRecord parentRecord;
    CallBackRecord childRecord;
    auto* parent = new TestCallBack(parentRecord);
    std::vector<TestCallBack*> children;
    for (int i = 0; i < kChildren; ++i) children.push_back(new TestCallBack(childRecord, parent));
    EXPECT_EQ(kChildren + 1, live.Live());

    std::atomic<int> next = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // next++ is an atomic fetch-and-add, so each index goes to exactly one of the four
            // threads and every child completes once.
            for (int i = next++; i < kChildren; i = next++) children[i]->CallBack(S_OK, FALSE);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(1, parentRecord.calls);
    EXPECT_EQ(kChildren, childRecord.calls);
    // Live drops from 401 to 0, so every child and the parent were destroyed once all had
    // completed.
    EXPECT_EQ(0, live.Live());
}

}  // namespace
