// covers CGoXmlRpcClientContextEx's requests and answers, its output queue and
// its read loop on real local pipes, with a raw peer at the far end
#include "ZiVir/xmlrpc/stream/GoXmlRpcClientContextEx.h"

#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/stream/GoStreamResponseTransaction.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/ZiVir/xmlrpc/TestOverlappedIo.h"
#include "tests/support/TestCallBack.h"
#include "tests/support/TestLiveObjects.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

using vmtest::ContextTest;
using vmtest::XmlBytes;

const std::string kEmptyDocument = XmlBytes(CGoXmlDocument());

struct Call {
    CGoXmlDocument request;
    CGoXmlDocument response;
    HRESULT result = S_FALSE;
};

// A one-way request "Large" far larger than the pipe holds: its write stays
// in flight until the peer reads.
void SendLarge(CGoXmlRpcClientContextEx* context)
{
    Call large;
    ContextTest::MakeRequest(large.request, "Large");
    GoXmlWriteString(ContextTest::RequestOf(large.request), "Data", std::string(1 << 20, 'x').c_str());
    EXPECT_EQ(S_OK, context->SendXmlRpcRequest(&large.request, &large.response, 0, nullptr));
}

TEST_F(ContextTest, AnswersOutOfOrderReachTheirOwnRequests)
{
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("order", context, peer);
    ASSERT_TRUE(context->IsActive());
    EXPECT_EQ("\\\\.\\pipe\\order", context->GetAddress());

    Call calls[2];
    std::thread senders[2];
    const char* methods[2] = {"First", "Second"};
    for (int i = 0; i < 2; ++i) {
        MakeRequest(calls[i].request, methods[i]);
        senders[i] = std::thread([&, i] {
            calls[i].result = context->SendXmlRpcRequest(&calls[i].request, &calls[i].response, 5000, nullptr);
        });
    }
    CGoXmlDocument received[2];
    PeerRead(peer.Get(), received[0]);
    PeerRead(peer.Get(), received[1]);
    CGoXmlDocument answers[2];
    for (int i = 1; i >= 0; --i) {
        MakeAnswer(answers[i], Attribute(RequestOf(received[i]), "reqID"), Method(received[i]).c_str());
        PeerWrite(peer.Get(), answers[i]);
    }
    for (std::thread& sender : senders) sender.join();

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(methods[i]);
        EXPECT_EQ(S_OK, calls[i].result);
        EXPECT_EQ(methods[i], Echo(calls[i].response));
        EXPECT_EQ(kEmptyDocument, XmlBytes(calls[i].request));  // the text went out with the packet
    }
    // The response is the whole document the peer wrote.
    const int first = Method(received[0]) == "First" ? 0 : 1;
    EXPECT_EQ(XmlBytes(answers[first]), XmlBytes(calls[0].response));
}

TEST_F(ContextTest, DocumentsQueuedWhileAWriteIsInFlightGoOutInOrder)
{
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("queue", context, peer);

    SendLarge(context.Get());
    EXPECT_EQ(1, context->GetOutputPacketTransactionCount());

    const char* methods[3] = {"A", "B", "C"};
    for (const char* method : methods) {
        std::thread sender([&] {
            Call call;
            MakeRequest(call.request, method);
            EXPECT_EQ(S_OK, context->SendXmlRpcRequest(&call.request, &call.response, 0, nullptr));
        });
        sender.join();
    }
    EXPECT_EQ(3u, context->GetQueuedPacketCount());
    EXPECT_EQ(1, context->GetOutputPacketTransactionCount());

    // Each document arrives whole, in the order it was queued.
    CGoXmlDocument received;
    PeerRead(peer.Get(), received);
    EXPECT_EQ("Large", Method(received));
    EXPECT_EQ(0, Attribute(RequestOf(received), "timeout"));
    for (const char* method : methods) {
        PeerRead(peer.Get(), received);
        EXPECT_EQ(method, Method(received));
    }
}

TEST_F(ContextTest, TimeOutsOfARequest)
{
    vmtest::TestLogCapture log;
    SetDefaultXmlRpcTimeout(200);
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("timeouts", context, peer);

    // 0: one-way, back at once, still written.
    Call oneWay;
    MakeRequest(oneWay.request, "OneWay");
    EXPECT_EQ(S_OK, context->SendXmlRpcRequest(&oneWay.request, &oneWay.response, 0, nullptr));
    CGoXmlDocument received;
    PeerRead(peer.Get(), received);
    EXPECT_EQ("OneWay", Method(received));

    // -2 waits beyond the default that -1 stands for: the peer answers the
    // first only once the second has timed out.
    Call unlimited;
    Call byDefault;
    MakeRequest(unlimited.request, "Unlimited");
    MakeRequest(byDefault.request, "Default");
    std::thread waitsLong(
        [&] { unlimited.result = context->SendXmlRpcRequest(&unlimited.request, &unlimited.response, -2, nullptr); });
    CGoXmlDocument first;
    PeerRead(peer.Get(), first);
    EXPECT_EQ(-1, Attribute(RequestOf(first), "timeout"));
    byDefault.result = context->SendXmlRpcRequest(&byDefault.request, &byDefault.response, -1, nullptr);
    EXPECT_EQ(E_FAIL, byDefault.result);
    EXPECT_EQ(kEmptyDocument, XmlBytes(byDefault.response));
    CGoXmlDocument second;
    PeerRead(peer.Get(), second);
    EXPECT_EQ(200, Attribute(RequestOf(second), "timeout"));
    EXPECT_NE(std::string::npos,
              log.Take().find("CGoXmlRpcClientContextEx::SendXmlRpcRequest() : WaitForSingleObject(200) = 258"));

    CGoXmlDocument answer;
    MakeAnswer(answer, Attribute(RequestOf(first), "reqID"), "late");
    PeerWrite(peer.Get(), answer);
    waitsLong.join();
    EXPECT_EQ(S_OK, unlimited.result);
    EXPECT_EQ("late", Echo(unlimited.response));
}

TEST_F(ContextTest, AnInactiveContextRefusesRequests)
{
    vmtest::TestLogCapture log;
    auto context = NewContext();
    Call call;
    MakeRequest(call.request, "Nowhere");
    EXPECT_EQ(XMLRPC_E_CONTEXT_NOT_ACTIVE, context->SendXmlRpcRequest(&call.request, &call.response, 1000, nullptr));
    vmtest::CallBackRecord record;
    auto* callback = new AsynchRpcRequestCallBack(new vmtest::TestCallBack(record));
    EXPECT_EQ(XMLRPC_E_CONTEXT_NOT_ACTIVE, context->SendXmlRpcRequest(callback->GetRequestDocument(),
                                                                      callback->GetResponseDocument(), 1000, callback));
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(XMLRPC_E_CONTEXT_NOT_ACTIVE, record.result);
    EXPECT_EQ(FALSE, record.synchronous);
    EXPECT_NE(std::string::npos,
              log.Take().find("CGoXmlRpcClientContextEx::SendXmlRpcRequest() : m_ContextActive = false"));
}

// The parent of an asynchronous call: it records the call's result and
// signals once it has run (and is gone).
struct CallRecord {
    std::atomic<HRESULT> result{S_FALSE};
    CGoKernelEvent done{true, false};
};

class CallDone : public CGoCallBackBase {
public:
    explicit CallDone(std::shared_ptr<CallRecord> record) : m_record(std::move(record)) {}
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override
    {
        const std::shared_ptr<CallRecord> record = m_record;
        record->result = hr;
        const HRESULT returned = CGoCallBackBase::CallBack(hr, synchronous);
        record->done.Set();
        return returned;
    }

private:
    std::shared_ptr<CallRecord> m_record;
};

TEST_F(ContextTest, ACallbackHearsItsAnswer)
{
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("callback", context, peer);
    auto record = std::make_shared<CallRecord>();
    auto* callback = new AsynchRpcRequestCallBack(new CallDone(record));
    const CGoRefPtr<AsynchRpcRequestCallBack> call(callback);  // keeps the response document
    MakeRequest(*callback->GetRequestDocument(), "Async");
    EXPECT_EQ(S_OK, context->SendXmlRpcRequest(callback->GetRequestDocument(), callback->GetResponseDocument(), 5000,
                                               callback));
    CGoXmlDocument received;
    PeerRead(peer.Get(), received);
    CGoXmlDocument answer;
    MakeAnswer(answer, Attribute(RequestOf(received), "reqID"), "async");
    PeerWrite(peer.Get(), answer);
    ASSERT_EQ(WAIT_OBJECT_0, record->done.Wait(5000));
    EXPECT_EQ(S_OK, record->result);
    EXPECT_EQ("async", Echo(*callback->GetResponseDocument()));
}

TEST_F(ContextTest, CloseWakesEveryWaiterAndDropsWhatIsQueued)
{
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("close", context, peer);
    // Writes wait without limit: a close that waited for the writer would
    // never end.
    context->SetReadWriteTimeout(std::numeric_limits<int>::max());
    SendLarge(context.Get());

    Call waiting[2];
    std::thread waiters[2];
    for (int i = 0; i < 2; ++i) {
        MakeRequest(waiting[i].request, "Wait");
        waiters[i] = std::thread([&, i] {
            waiting[i].result = context->SendXmlRpcRequest(&waiting[i].request, &waiting[i].response, -2, nullptr);
        });
    }
    for (int i = 0; i < 5000 && context->GetQueuedPacketCount() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(2u, context->GetQueuedPacketCount());

    EXPECT_EQ(S_OK, context->Close());
    for (std::thread& waiter : waiters) waiter.join();
    for (const Call& call : waiting) EXPECT_EQ(XMLRPC_E_REQUEST_CANCELLED, call.result);
    EXPECT_EQ(0u, context->GetQueuedPacketCount());
    EXPECT_TRUE(context->IsClosing());
    EXPECT_FALSE(context->IsActive());
    CGoStream* stream = nullptr;
    ASSERT_EQ(S_OK, context->GetStream(&stream));  // closed, still held
    EXPECT_TRUE(stream->IsBroken());
    stream->Release();

    // Nothing more is sent on a closed context.
    Call after;
    MakeRequest(after.request, "After");
    EXPECT_EQ(XMLRPC_E_CONTEXT_NOT_ACTIVE, context->SendXmlRpcRequest(&after.request, &after.response, 0, nullptr));
}

// A request that passed the active check just as Close began (closing, not
// yet inactive) is cancelled too, not left waiting.
TEST_F(ContextTest, ARequestMeetingACloseIsCancelled)
{
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("meeting", context, peer);
    context->SetClosing();
    ASSERT_TRUE(context->IsActive());
    Call call;
    MakeRequest(call.request, "Meeting");
    EXPECT_EQ(XMLRPC_E_REQUEST_CANCELLED, context->SendXmlRpcRequest(&call.request, &call.response, -2, nullptr));
    EXPECT_EQ(0u, context->GetQueuedPacketCount());
}

TEST_F(ContextTest, AnAnswerAfterItsTimeOutCompletesNothing)
{
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("late", context, peer);
    Call timedOut;
    MakeRequest(timedOut.request, "TimedOut");
    // The request must be written before it times out: a second leaves room
    // for a busy machine.
    EXPECT_EQ(E_FAIL, context->SendXmlRpcRequest(&timedOut.request, &timedOut.response, 1000, nullptr));
    CGoXmlDocument first;
    PeerRead(peer.Get(), first);
    const LONG lateId = Attribute(RequestOf(first), "reqID");
    EXPECT_EQ(1, lateId);

    // The next request takes the freed slot with the next sequence; the late
    // answer must not reach it.
    Call next;
    MakeRequest(next.request, "Next");
    std::thread sender([&] { next.result = context->SendXmlRpcRequest(&next.request, &next.response, 5000, nullptr); });
    CGoXmlDocument second;
    PeerRead(peer.Get(), second);
    EXPECT_EQ(2, Attribute(RequestOf(second), "reqID"));
    CGoXmlDocument late;
    MakeAnswer(late, lateId, "late");
    PeerWrite(peer.Get(), late);
    CGoXmlDocument answer;
    MakeAnswer(answer, Attribute(RequestOf(second), "reqID"), "next");
    PeerWrite(peer.Get(), answer);
    sender.join();
    EXPECT_EQ(S_OK, next.result);
    EXPECT_EQ("next", Echo(next.response));
    EXPECT_EQ(kEmptyDocument, XmlBytes(timedOut.response));
}

// A client that comes back gets a new stream while the old stream's read loop
// may still have a step on its way (posted by its last good read, or
// starting): the old stream is closed, and its loop reads no more, on it or
// on the new stream, whose own loop stays its only reader and gets every
// document.
TEST_F(ContextTest, AReplacedStreamIsClosedAndItsReadLoopEnds)
{
    struct Case {
        const char* name;
        bool posted;  // the step a good read posts, else the loop's start
    } cases[] = {{"posted", true}, {"started", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGoRefPtr<CGoPipeStream> old;
        CGoRefPtr<CGoPipeStream> oldPeer;
        Connect((std::string("replaced-a-") + c.name).c_str(), old, oldPeer);
        auto context = NewContext(false);
        Attach(context.Get(), old.Get());
        CGoRefPtr<CGoPipeStream> fresh;
        CGoRefPtr<CGoPipeStream> freshPeer;
        Connect((std::string("replaced-b-") + c.name).c_str(), fresh, freshPeer);
        Attach(context.Get(), fresh.Get());

        // The old connection is over for its peer.
        EXPECT_EQ(-1, old->GetHandle());
        char byte = 0;
        EXPECT_EQ(0, ::recv(oldPeer->GetHandle(), &byte, 1, 0));
        {
            vmtest::OverlappedCounter counter;
            if (c.posted) {
                auto* step = new CGoStreamResponseTransaction(context.Get(), old.Get(), m_reactor.Get());
                step->Execute();
            } else {
                old->StartResponseLoop(context.Get(), m_reactor.Get());
            }
            EXPECT_EQ(0, counter.reads.load());
        }

        // The peer's requests on the new stream are each read and answered.
        for (const LONG id : {71, 72}) {
            CGoXmlDocument request;
            MakeRequest(request, "Asked");
            GoXmlSetAttrLong(RequestOf(request), "reqID", id);
            GoXmlSetAttrLong(RequestOf(request), "timeout", 5000);
            PeerWrite(freshPeer.Get(), request);
            CGoXmlDocument answer;
            PeerRead(freshPeer.Get(), answer);
            CGoXmlTag* response = nullptr;
            ASSERT_EQ(S_OK, CGoXmlRpcClientContext::GetResponse(&answer, &response)) << id;
            EXPECT_EQ(id, Attribute(response, "reqID"));
        }
        context->Close();
    }
}

TEST_F(ContextTest, SetStreamAttachesAndDetaches)
{
    CGoRefPtr<CGoPipeStream> one;
    CGoRefPtr<CGoPipeStream> peer;
    Connect("attach", one, peer);
    auto context = NewContext();
    const auto references = one->GetRefCount();
    context->SetStream(one.Get());
    EXPECT_TRUE(context->IsActive());
    EXPECT_EQ(references + 1, one->GetRefCount());
    context->SetStream(one.Get());  // the same stream again: nothing
    EXPECT_EQ(references + 1, one->GetRefCount());
    EXPECT_FALSE(one->IsBroken());

    context->SetStream(nullptr);
    EXPECT_FALSE(context->IsActive());
    EXPECT_TRUE(one->IsBroken());  // closed
    EXPECT_EQ(references, one->GetRefCount());
    CGoStream* none = nullptr;
    EXPECT_EQ(E_FAIL, context->GetStream(&none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_FAIL, context->Reopen());
    CGoXmlDocument document;
    vmtest::CallBackRecord record;
    EXPECT_EQ(E_FAIL, context->WriteXmlDocument(&document, new vmtest::TestCallBack(record), -1));
    EXPECT_EQ(E_FAIL, context->ReadXmlDocument(new vmtest::TestCallBack(record), -1));
    EXPECT_EQ(2, record.calls);
    EXPECT_EQ(TRUE, record.synchronous);
}

}  // namespace
