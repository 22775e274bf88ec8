// covers CGoXmlRpcClientContext's state, Close and values, and the manager's
// event handler it notifies
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"

#include "ZiVir/rtl/settings/GoProfile.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/GoNotifySink.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcNotifyInfo.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/support/CountingGuid.h"
#include "tests/support/TestCallBack.h"
#include "tests/support/TestLiveObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vmtest::TestClientContext;

// One received notification. It holds the context pointer without a reference, plus the state and
// the code.
struct Notification {
    CGoXmlRpcContextBase* context;
    LONG state;
    LONG code;
};

// Event handler handed to the manager. It takes ownership of each record it receives.
class RecordingEventHandler : public CGoXmlRpcEventHandler {
public:
    void OnSignalSet(DWORD) override {}
    void OnSignalCleared(DWORD) override {}
    HRESULT OnNotify(XMLRPCNOTIFYINFO* info) override
    {
        // Deleting the record on return drops the record's context reference. This is what brings
        // the context count back to 1 in the tests below.
        std::unique_ptr<XMLRPCNOTIFYINFO> owned(info);
        EXPECT_EQ(16, info->notifytype);
        received.push_back({info->context.Get(), info->state, info->code});
        return E_ABORT;  // handed back by NotifyEventHandler
    }
    std::vector<Notification> received;
};

// Sink that answers only for CGoNotifySink and records the context, state and code of each
// notification.
class StateRecordingSink : public CGoUnknownImpl, public CGoNotifySink {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const GoInterfaceMapEntry map[] = {
            {&IID_CGoNotifySink, GoInterfaceOffset<CGoNotifySink>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        return InternalQueryInterface(this, map, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }
    HRESULT Notify(NOTIFYHEADER* header) override
    {
        auto* info = static_cast<XMLRPCNOTIFYINFO*>(header);
        received.push_back({info->context.Get(), info->state, info->code});
        return S_OK;
    }
    std::vector<Notification> received;
};

// A new context is inactive, with -1 as cookie, peer cookie and port, no manager and no event
// handler. Its read/write timeout is 12002 while the profile key is unchanged.
TEST(GoXmlRpcClientContext, StartsInactiveWithoutCookieAndReadsItsTimeOutFromTheProfile)
{
    auto context = TestClientContext::Create();
    EXPECT_FALSE(context->IsActive());
    EXPECT_FALSE(context->IsClosing());
    EXPECT_FALSE(context->IsReleasePosted());
    EXPECT_FALSE(context->IsClient());
    EXPECT_FALSE(context->IsCloseWhenIdle());
    EXPECT_TRUE(context->GetCheckVersion());
    EXPECT_EQ(-1, context->GetCookie());
    EXPECT_EQ(-1, context->GetPeerCookie());
    EXPECT_EQ(-1, context->GetPort());
    EXPECT_EQ(12002, context->GetReadWriteTimeout());
    EXPECT_EQ(0u, context->GetConnectCount());
    EXPECT_EQ(0u, context->GetClosingTick());
    EXPECT_EQ(-1, context->GetValueA());
    EXPECT_EQ(0, context->GetValueB());
    EXPECT_EQ("", context->GetAddress());
    EXPECT_EQ(nullptr, context->GetManager());
    EXPECT_EQ(nullptr, context->GetEventHandler());

    EXPECT_TRUE(context->MarkReleasePosted());
    EXPECT_FALSE(context->MarkReleasePosted());  // only the first one sets it
    // AddConnect returns the count after it is raised, here going from 0 to 1.
    EXPECT_EQ(1u, context->AddConnect());

    // The timeout is read when a context is created, so only a context made after this write sees
    // 3000.
    ASSERT_EQ(S_OK, GoProfileWriteInt("", "XmlRpcTimeoutReadWrite", 3000));
    EXPECT_EQ(3000, TestClientContext::Create()->GetReadWriteTimeout());
    // Writes the key back so later tests in the process read the default again.
    GoProfileWriteInt("", "XmlRpcTimeoutReadWrite", kGoXmlRpcReadWriteTimeout);
}

TEST(GoXmlRpcClientContext, CloseCancelsWhatIsPendingAndTellsSinksAndManager)
{
    // Runs once with SetClient true and once false. Only the code of the closing notification
    // differs, 5 against 3.
    for (const bool client : {true, false}) {
        auto context = TestClientContext::Create();
        auto manager = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
        auto handler = CGoRefPtr<RecordingEventHandler>::Adopt(new RecordingEventHandler);
        manager->SetEventHandler(handler.Get());
        context->SetManager(manager.Get());
        context->SetClient(client);
        context->SetActive(true);
        CGoRefPtr<StateRecordingSink> sink(new StateRecordingSink);
        DWORD cookie = 0;
        context->RegisterNotifySink(static_cast<CGoNotifySink*>(sink.Get()), &cookie);

        // A waiting sender and an asynchronous call.
        CGoXmlRpcRequestTable& table = context->GetRequestTable();
        CGoXmlDocument request;
        CGoXmlDocument response;
        CGoXmlRpcClientContext::CreateRequest(&request, vmtest::CountingGuid(), "Wait", nullptr);
        CGoXmlRpcPendingRequest* waiting = nullptr;
        // A timeout of -1 and no callback make a waiting sender, whose done event Close has to
        // signal.
        ASSERT_EQ(S_OK, table.RegisterRequest(context.Get(), &waiting, &request, &response, nullptr, -1));
        vmtest::CallBackRecord record;
        auto* callback = new AsynchRpcRequestCallBack(new vmtest::TestCallBack(record));
        CGoXmlRpcPendingRequest* asynchronous = nullptr;
        ASSERT_EQ(S_OK, table.RegisterRequest(context.Get(), &asynchronous, callback->GetRequestDocument(),
                                              callback->GetResponseDocument(), callback, 1000));
        // The test gives up its use of the asynchronous slot at once. The waiting slot stays in
        // use until the end of the loop so its status can still be read after Close.
        table.ReleaseRequest(asynchronous);

        // Close cancels both requests. The waiter gets XMLRPC_E_REQUEST_CANCELLED and a signalled
        // event. The callback runs once, not synchronously, with that same code.
        EXPECT_EQ(S_OK, context->Close());
        EXPECT_TRUE(context->IsClosing());
        EXPECT_FALSE(context->IsActive());
        EXPECT_NE(0u, context->GetClosingTick());
        EXPECT_TRUE(waiting->GetDoneEvent().IsSignalled());
        EXPECT_EQ(XMLRPC_E_REQUEST_CANCELLED, waiting->GetStatus());
        EXPECT_EQ(1, record.calls);
        EXPECT_EQ(XMLRPC_E_REQUEST_CANCELLED, record.result);
        EXPECT_EQ(FALSE, record.synchronous);
        EXPECT_EQ(0, asynchronous->GetUseCount());  // the call's record went with its callback

        const LONG code = client ? 5 : 3;
        // The sink and the manager's handler each get exactly one notification, with state 2 and
        // the code chosen above.
        ASSERT_EQ(1u, sink->received.size());
        EXPECT_EQ(context.Get(), sink->received[0].context);
        EXPECT_EQ(2, sink->received[0].state);
        EXPECT_EQ(code, sink->received[0].code);
        ASSERT_EQ(1u, handler->received.size());
        EXPECT_EQ(context.Get(), handler->received[0].context);
        EXPECT_EQ(2, handler->received[0].state);
        EXPECT_EQ(code, handler->received[0].code);

        // Releasing the last use of the cancelled waiter does not complete it a second time.
        table.ReleaseRequest(waiting);
        EXPECT_EQ(1, record.calls);  // not called again by the last release
        // A count of 1 shows that no request or notification record still holds the context.
        EXPECT_EQ(1, context->GetRefCount());
    }
}

TEST(GoXmlRpcClientContext, NotifyEventHandlerWithoutHandlerAndTheHandlersResult)
{
    auto manager = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
    auto context = TestClientContext::Create();
    // With no handler set, NotifyEventHandler returns S_OK. Once a handler is set, it returns the
    // handler's own result, E_ABORT here.
    EXPECT_EQ(S_OK, manager->NotifyEventHandler(context.Get(), 2, 6));
    auto handler = CGoRefPtr<RecordingEventHandler>::Adopt(new RecordingEventHandler);
    manager->SetEventHandler(handler.Get());
    EXPECT_EQ(E_ABORT, manager->NotifyEventHandler(context.Get(), 2, 6));
    EXPECT_EQ(1, context->GetRefCount());  // the handler deleted the record
    // Clearing the handler gives back the manager's reference, leaving only the test's.
    manager->SetEventHandler(nullptr);
    EXPECT_EQ(1, handler->GetRefCount());
}

TEST(GoXmlRpcClientContext, DestructionGivesBackManagerHandlerAndSinks)
{
    vmtest::TestLiveObjects live;
    auto manager = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
    // Minimal context event handler, there only so the context has a handler to take a reference
    // to.
    struct Handler : CGoXmlRpcContextEventHandler {
        void OnContextOpened(CGoXmlRpcClientContext*) override {}
        bool CanReconnect(CGoXmlRpcClientContext*) override { return true; }
        HRESULT OnPeerCookieChanged(CGoXmlRpcClientContext*) override { return S_OK; }
        void OnOpenFailed(CGoXmlRpcClientContext*, HRESULT) override {}
        HRESULT OnManagerOpenFailed(CGoXmlRpcClientContext*, HRESULT) override { return E_FAIL; }
    };
    auto handler = CGoRefPtr<Handler>::Adopt(new Handler);
    CGoRefPtr<StateRecordingSink> sink(new StateRecordingSink);
    LONG withContext = 0;
    {
        auto context = CGoRefPtr<TestClientContext>::Adopt(new TestClientContext(handler.Get()));
        // Besides the context, the process's first context may make
        // objects that stay for the process's life.
        withContext = live.Live();
        context->SetManager(manager.Get());
        EXPECT_EQ(handler.Get(), context->GetEventHandler());
        // Both counts of 2 are the test's reference plus the context's.
        EXPECT_EQ(2, handler->GetRefCount());
        EXPECT_EQ(2, manager->GetRefCount());
        DWORD cookie = 0;
        context->RegisterNotifySink(static_cast<CGoNotifySink*>(sink.Get()), &cookie);
    }
    // Leaving the scope destroys the context, and it gives back its references to the handler, the
    // manager and the registered sink.
    EXPECT_EQ(withContext - 1, live.Live());  // the context is gone
    EXPECT_EQ(1, handler->GetRefCount());
    EXPECT_EQ(1, manager->GetRefCount());
    // AddRef then Release reads the sink's count: 1 means the destroyed context's list gave its
    // reference back.
    sink->AddRef();
    EXPECT_EQ(1u, sink->Release());
}

TEST(GoXmlRpcClientContext, NamedValuesAndTrafficCounters)
{
    auto context = TestClientContext::Create();
    // Starting as the number 7 shows that a failed lookup resets the output to kNone rather than
    // leaving it as it was.
    CGoContextValue value(7);
    EXPECT_FALSE(context->GetContextValue(1, &value));
    EXPECT_EQ(CGoContextValue::kNone, value.m_type);
    context->SetContextValue(1, CGoContextValue(42));
    context->SetContextValue(2, CGoContextValue("text"));
    EXPECT_TRUE(context->GetContextValue(1, &value));
    EXPECT_EQ(CGoContextValue::kNumber, value.m_type);
    EXPECT_EQ(42, value.m_number);
    // Setting an existing key again replaces both the type and the value.
    context->SetContextValue(1, CGoContextValue("replaced"));
    EXPECT_TRUE(context->GetContextValue(1, &value));
    EXPECT_EQ(CGoContextValue::kText, value.m_type);
    EXPECT_EQ("replaced", value.m_text);

    // Both start at 9, so a fetch that writes 0 is visible.
    ULONGLONG written = 9;
    ULONGLONG read = 9;
    EXPECT_EQ(nullptr, context->GetByteCounter());
    // Without traffic counting there is no byte counter, so this write is dropped and the fetch
    // gives 0.
    context->AddWritten(10);
    context->FetchTrafficCounters(&written, &read);
    EXPECT_EQ(0u, written + read);
    context->SetTrafficCounting(true);
    ASSERT_NE(nullptr, context->GetByteCounter());
    context->AddWritten(10);
    context->AddRead(3);
    // Reads added through the context (3) and directly on the counter (4) add up to 7. Each fetch
    // zeroes the counters, so the second fetch gives 0.
    context->GetByteCounter()->AddRead(4);
    context->FetchTrafficCounters(&written, &read);
    EXPECT_EQ(10u, written);
    EXPECT_EQ(7u, read);
    context->FetchTrafficCounters(&written, &read);
    EXPECT_EQ(0u, written + read);
}

TEST(GoXmlRpcClientContext, WithoutConnectionReadingFailsAndTellsTheCallback)
{
    auto context = TestClientContext::Create();
    vmtest::CallBackRecord record;
    // With no connection, ReadXmlDocument returns E_FAIL and still calls the callback once,
    // synchronously, with that result. A null callback gets the same return.
    EXPECT_EQ(E_FAIL, context->ReadXmlDocument(new vmtest::TestCallBack(record), -1));
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(E_FAIL, record.result);
    EXPECT_EQ(TRUE, record.synchronous);
    EXPECT_EQ(E_FAIL, context->ReadXmlDocument(nullptr, -1));
    CGoXmlDocument document;
    CGoXmlRpcOutputPacket packet(nullptr, nullptr, &document, 0);
    // The qualified call reaches the class's own WriteOutputPacket, bypassing any override in
    // TestClientContext.
    EXPECT_EQ(E_FAIL, context->CGoXmlRpcClientContext::WriteOutputPacket(packet, S_OK));
}

}  // namespace
