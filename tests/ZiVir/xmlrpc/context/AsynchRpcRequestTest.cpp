// covers AsynchRpcRequest, AsynchRpcRequestCallBack and AsynchRpcRequestSet
#include "ZiVir/xmlrpc/context/AsynchRpcRequest.h"

#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestSet.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/support/CountingGuid.h"
#include "tests/support/TestCallBack.h"
#include "tests/support/TestLiveObjects.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

using vmtest::CallBackRecord;
using vmtest::TestCallBack;

// A parent whose Abandon runs a continuation.
class OnAbandon : public TestCallBack {
public:
    // The continuation runs after the base Abandon has recorded the abandon.
    OnAbandon(CallBackRecord& record, std::function<void()> then) : TestCallBack(record), m_then(std::move(then)) {}
    void Abandon() override
    {
        // The continuation is moved out first, so the object no longer holds it while it runs,
        // even if it cancels further requests.
        auto then = std::move(m_then);
        TestCallBack::Abandon();
        then();
    }

private:
    std::function<void()> m_then;
};

class AsynchRpcRequestTest : public testing::Test {
protected:
    // Sends an asynchronous call (the sender's use is gone once this
    // returns); the caller receives the call's record with a reference.
    CGoRefPtr<AsynchRpcRequest> Send(CGoCallBackBase* parent, CGoXmlRpcPendingRequest** slotOut = nullptr)
    {
        // The callback is given the parent, which may be null.
        auto* callback = new AsynchRpcRequestCallBack(parent);
        EXPECT_STREQ("AsynchRpcRequestCallBack", callback->GetName());
        CGoXmlRpcClientContext::CreateRequest(callback->GetRequestDocument(), vmtest::CountingGuid(), "M", nullptr);
        CGoXmlRpcPendingRequest* slot = nullptr;
        // Registration fills slot with a use owned by this call, with a timeout of 1000.
        EXPECT_EQ(S_OK, m_table.RegisterRequest(m_context.Get(), &slot, callback->GetRequestDocument(),
                                                callback->GetResponseDocument(), callback, 1000));
        // The test's reference to the record is taken before ReleaseRequest gives back the
        // registering use. The record then keeps its own use of the slot, as the first test checks
        // with GetUseCount 1.
        CGoRefPtr<AsynchRpcRequest> request(callback->GetAsynchRequest());
        m_table.ReleaseRequest(slot);
        // The slot pointer is passed out only for inspection; the use belongs to the record.
        if (slotOut != nullptr) *slotOut = slot;
        return request;
    }

    vmtest::TestLogCapture m_log;
    vmtest::TestLiveObjects m_live;
    // m_context is declared before m_table, so it is built first, as m_table refers into it.
    CGoRefPtr<vmtest::TestClientContext> m_context = vmtest::TestClientContext::Create();
    CGoXmlRpcRequestTable& m_table = m_context->GetRequestTable();
};

TEST_F(AsynchRpcRequestTest, TheRecordHoldsOneUseOfTheSlotUntilItGoes)
{
    CallBackRecord record;
    CGoXmlRpcPendingRequest* slot = nullptr;
    // After Send the slot's one use is the record's. The completion event stays unset while the
    // record lives, and is set when its last reference goes.
    CGoRefPtr<AsynchRpcRequest> request = Send(new TestCallBack(record), &slot);
    EXPECT_EQ(slot, request->GetSlot());
    EXPECT_EQ(1, slot->GetUseCount());
    CGoRefPtr<CGoEvent> event(request->GetCompletionEvent());
    ASSERT_TRUE(event);
    EXPECT_EQ(WAIT_TIMEOUT, event->Wait(0));

    // The answer comes: the callback finishes and lets go of the record,
    // which this test still holds, so the slot is still in use.
    CGoXmlRpcPendingRequest* delivery = nullptr;
    // FindRequest takes a further use, which ReleaseRequest gives back after the delivery.
    ASSERT_TRUE(m_table.FindRequest(slot->GetRequestId(), &delivery));
    CGoXmlDocument answer;
    CGoXmlRpcClientContext::CreateResponse(slot->GetRequestId(), &answer, nullptr);
    EXPECT_EQ(S_OK, m_table.CompleteRequest(m_context.Get(), delivery, S_OK, FALSE, &answer));
    m_table.ReleaseRequest(delivery);
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(S_OK, record.result);
    EXPECT_EQ(1, slot->GetUseCount());

    // The last reference drops exactly that use and sets the event.
    request.Reset();
    EXPECT_EQ(0, slot->GetUseCount());
    EXPECT_EQ(WAIT_OBJECT_0, event->Wait(0));
    EXPECT_EQ(1, m_live.Live());  // only the context

    // A null slot binds nothing.
    CGoRefPtr<AsynchRpcRequest> unbound = CGoRefPtr<AsynchRpcRequest>::Adopt(CGoRefHolder<AsynchRpcRequest>::Create());
    EXPECT_EQ(nullptr, unbound->Bind(&m_table, nullptr));
    EXPECT_EQ(nullptr, unbound->GetCompletionEvent());
    EXPECT_FALSE(unbound->DetachCallback());
}

// With no parent, completing the call frees the record and the callback. Both the slot's uses and
// the live count drop to the context alone.
TEST_F(AsynchRpcRequestTest, ACallWithoutParentOnlyFreesItselfWhenItCompletes)
{
    CGoXmlRpcPendingRequest* slot = nullptr;
    Send(nullptr, &slot);  // only the callback holds the record now
    CGoXmlDocument answer;
    CGoXmlRpcClientContext::CreateResponse(slot->GetRequestId(), &answer, nullptr);
    EXPECT_EQ(S_OK, m_table.CompleteRequest(m_context.Get(), slot, S_OK, FALSE, &answer));
    EXPECT_EQ(0, slot->GetUseCount());
    EXPECT_EQ(1, m_live.Live());  // only the context
}

// The set records a request once even if cancelled twice, and ignores null. CancelAll on an empty
// set returns at once. On a full set, CancelAll abandons only the pending call; the already
// completed one is just forgotten.
TEST_F(AsynchRpcRequestTest, CancelRecordsOnceAndCancelAllGivesUpWithoutTimeOut)
{
    CallBackRecord pending;
    CallBackRecord answered;
    CGoXmlRpcPendingRequest* pendingSlot = nullptr;
    CGoXmlRpcPendingRequest* answeredSlot = nullptr;
    CGoRefPtr<AsynchRpcRequest> first = Send(new TestCallBack(pending), &pendingSlot);
    const LONG pendingId = pendingSlot->GetRequestId();
    CGoRefPtr<AsynchRpcRequest> second = Send(new TestCallBack(answered), &answeredSlot);
    // The result is not checked; only the callback's single call matters here.
    m_table.CompleteRequest(m_context.Get(), answeredSlot, E_ACCESSDENIED, FALSE);
    EXPECT_EQ(1, answered.calls);
    // Clears the log so the final check sees only what the set logged.
    m_log.Take();
    {
        AsynchRpcRequestSet set;
        set.CancelAll();  // empty: nothing to wait for
        set.Cancel(first.Get());
        set.Cancel(first.Get());  // recorded once
        set.Cancel(second.Get());
        set.Cancel(nullptr);
        EXPECT_EQ(0, pending.abandons);
        EXPECT_EQ(1, pendingSlot->GetUseCount());

        set.CancelAll();
        EXPECT_EQ(1, pending.abandons);
        EXPECT_EQ(0, pending.calls);
        EXPECT_EQ(1, answered.calls);  // already completed: only forgotten
        EXPECT_EQ(0, answered.abandons);
        EXPECT_EQ(0, pendingSlot->GetUseCount());
        EXPECT_EQ(0, answeredSlot->GetUseCount());
        // AddRef followed by Release returning 1 shows the test holds the only remaining
        // reference.
        first->AddRef();
        EXPECT_EQ(1, first->Release());  // the set gave its reference back
    }
    EXPECT_EQ("", m_log.Take());  // no time-out line, no Broken line

    // A late answer for the given-up call finds no slot.
    CGoXmlRpcPendingRequest* late = nullptr;
    // The given-up call's slot is gone from the table, so a late answer for it finds nothing.
    EXPECT_FALSE(m_table.FindRequest(pendingId, &late));
    first.Reset();
    second.Reset();
    EXPECT_EQ(1, m_live.Live());  // only the context
}

// Remove makes the set forget second, and null is ignored. The set's end abandons only first.
// Second's parent is untouched until its own DetachCallback abandons it once.
TEST_F(AsynchRpcRequestTest, RemoveForgetsAndTheSetsEndGivesUpTheRest)
{
    CallBackRecord kept;
    CallBackRecord removed;
    CGoRefPtr<AsynchRpcRequest> first = Send(new TestCallBack(kept));
    CGoRefPtr<AsynchRpcRequest> second = Send(new TestCallBack(removed));
    {
        AsynchRpcRequestSet set;
        set.Cancel(first.Get());
        set.Cancel(second.Get());
        set.Remove(second.Get());
        set.Remove(nullptr);
    }
    EXPECT_EQ(1, kept.abandons);
    EXPECT_EQ(0, removed.abandons + removed.calls);
    second->DetachCallback();
    EXPECT_EQ(1, removed.abandons);
}

// Cancelling second from inside first's Abandon, while CancelAll runs, gives second up at once.
// Each parent is abandoned once, and nothing is logged as a timeout.
TEST_F(AsynchRpcRequestTest, CancelWhileCancelAllRunsGivesUpAtOnce)
{
    CallBackRecord firstRecord;
    CallBackRecord secondRecord;
    AsynchRpcRequestSet set;
    CGoRefPtr<AsynchRpcRequest> second = Send(new TestCallBack(secondRecord));
    // The lambda captures set and second by reference; both are declared earlier, so they exist
    // when first is abandoned.
    CGoRefPtr<AsynchRpcRequest> first = Send(new OnAbandon(firstRecord, [&set, &second] { set.Cancel(second.Get()); }));
    set.Cancel(first.Get());
    set.CancelAll();
    EXPECT_EQ(1, firstRecord.abandons);
    EXPECT_EQ(1, secondRecord.abandons);
    EXPECT_EQ(std::string::npos, m_log.Take().find("Timeout"));
}

}  // namespace
