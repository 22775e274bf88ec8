// covers how a stream context's broken connection is handled: the one report
// of a break, CConnectionIsBrokenTransaction, OnConnectionBroken, a late
// report of a stream already replaced, the reconnect checks of
// CReconnectTransaction and the release they end with
#include "ZiVir/xmlrpc/context/ConnectionIsBrokenTransaction.h"

#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/ReconnectTransaction.h"
#include "ZiVir/xmlrpc/stream/GoCB_ClientReadXmlDocument.h"
#include "ZiVir/xmlrpc/stream/GoReportBrokenStream.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/ZiVir/xmlrpc/TestOverlappedIo.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using vmtest::ContextTest;

// How often the text occurs.
int Occurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class BreakTest : public ContextTest {
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        m_log = std::make_unique<vmtest::TestLogCapture>();
        GoGetLogger()->RegisterCategory(GoLogCategoryXmlRpc, "XMLRPC", true);
    }
    void TearDown() override
    {
        ContextTest::TearDown();
        m_log.reset();
    }
    // What was logged since the last call.
    std::string Logged() { return m_log->Take(); }

private:
    std::unique_ptr<vmtest::TestLogCapture> m_log;
};

TEST_F(BreakTest, APeerThatGoesBreaksTheConnectionOnce)
{
    SetDefaultXmlRpcTimeout(300);
    GoSetXmlRpcDelay(kGoDelayReconnectCheck, 60000);  // the checks stay out of the way
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("gone", context, peer);

    // A sender waits for an answer when the peer goes.
    CGoXmlDocument request;
    CGoXmlDocument response;
    MakeRequest(request, "Waiting");
    HRESULT waited = S_FALSE;
    std::thread sender([&] { waited = context->SendXmlRpcRequest(&request, &response, -1, nullptr); });
    CGoXmlDocument received;
    PeerRead(peer.Get(), received);
    peer->Close();
    ASSERT_TRUE(m_events->WaitFor(2, 4));
    EXPECT_FALSE(context->IsActive());
    CGoStream* stream = nullptr;
    ASSERT_EQ(S_OK, context->GetStream(&stream));
    EXPECT_TRUE(stream->IsBroken());
    stream->Release();

    // New requests fail at once; the waiting one at its time-out.
    CGoXmlDocument late;
    CGoXmlDocument lateResponse;
    MakeRequest(late, "Late");
    EXPECT_EQ(XMLRPC_E_CONTEXT_NOT_ACTIVE, context->SendXmlRpcRequest(&late, &lateResponse, -1, nullptr));
    sender.join();
    EXPECT_EQ(E_FAIL, waited);

    DrainPool();
    std::string text = Logged();
    EXPECT_EQ(1, Occurrences(text, " ERROR READING FROM STREAM \\\\.\\pipe\\gone' port -1"));
    EXPECT_EQ(1, Occurrences(text, "ConnectionIsBroken: <C> ctx=0x"));
    EXPECT_EQ(1, Occurrences(text, ". Reconnect..."));
    EXPECT_EQ(1, m_events->Count(2, 4));

    // A second report of the same break does nothing, and says nothing of a
    // reconnection.
    (new CConnectionIsBrokenTransaction(context.Get()))->Execute();
    text = Logged();
    EXPECT_EQ(0, Occurrences(text, "ConnectionIsBroken:"));
    EXPECT_EQ(0, Occurrences(text, "Reconnect"));
    EXPECT_EQ(std::string::npos, text.find("Reconnect FAIL!"));
    EXPECT_EQ(1, m_events->Count(2, 4));
}

TEST_F(BreakTest, ALateBreakOfAReplacedStreamLeavesTheNewOneAlone)
{
    // The connection comes back on a new stream while the old one's peer is
    // still half-open; only then does the old stream's read fail. A server's
    // context is given the new stream by its returning client, a client's
    // context by a reopen after its own break was reported.
    GoSetXmlRpcDelay(kGoDelayReconnectCheck, 60000);
    for (const bool client : {false, true}) {
        SCOPED_TRACE(client ? "client" : "server");
        CGoRefPtr<CGoPipeStream> old;
        CGoRefPtr<CGoPipeStream> oldPeer;
        Connect(client ? "late-c1" : "late-s1", old, oldPeer);
        auto context = NewContext(client);
        Attach(context.Get(), old.Get(), false);
        if (client) {
            GoReportBrokenStream(context.Get(), old.Get(), E_FAIL, " ERROR WRITING TO STREAM. ");
            DrainPool();
            ASSERT_FALSE(context->IsActive());
        }
        CGoRefPtr<CGoPipeStream> fresh;
        CGoRefPtr<CGoPipeStream> freshPeer;
        Connect(client ? "late-c2" : "late-s2", fresh, freshPeer);
        Attach(context.Get(), fresh.Get());
        ASSERT_TRUE(context->IsActive());
        Logged();

        // The old stream's read, as its read loop makes it, fails now.
        oldPeer->Close();
        auto* read = new CGoCB_ClientReadXmlDocument(nullptr, old.Get(), m_reactor.Get(), context.Get());
        EXPECT_TRUE(
            FAILED(read->CallBack(GoReadXmlDocument(read->GetDocument(), old.Get(), 5000, nullptr, nullptr), TRUE)));
        DrainPool();
        EXPECT_TRUE(old->IsBroken());
        const std::string late = Logged();
        EXPECT_EQ(0, Occurrences(late, "ConnectionIsBroken:"));
        EXPECT_EQ(0, Occurrences(late, "Reconnect"));

        // The new connection is untouched and carries a request.
        EXPECT_NE(-1, fresh->GetHandle());
        ASSERT_FALSE(fresh->IsBroken());
        ASSERT_TRUE(context->IsActive());
        CGoXmlDocument request;
        CGoXmlDocument response;
        MakeRequest(request, "After");
        HRESULT answered = S_FALSE;
        std::thread sender([&] { answered = context->SendXmlRpcRequest(&request, &response, 5000, nullptr); });
        CGoXmlDocument received;
        PeerRead(freshPeer.Get(), received);
        CGoXmlDocument answer;
        MakeAnswer(answer, Attribute(RequestOf(received), "reqID"), "fine");
        PeerWrite(freshPeer.Get(), answer);
        sender.join();
        EXPECT_EQ(S_OK, answered);
        EXPECT_EQ("fine", Echo(response));
        EXPECT_EQ(client ? 1 : 0, m_events->Count(2, client ? 4 : 2));
    }
}

TEST_F(BreakTest, TheChecksGiveUpAndReleaseTheContext)
{
    GoSetXmlRpcDelay(kGoDelayReconnectCheck, 1);
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("giveup", context, peer);
    peer->Close();
    ASSERT_TRUE(m_events->WaitFor(2, 5));  // closed by its release
    EXPECT_TRUE(context->IsClosing());
    EXPECT_EQ(1, m_owner->releases);
    const std::string text = Logged();
    EXPECT_EQ(1, Occurrences(text, "Reconnect FAIL! <C> ctx=0x"));
    EXPECT_EQ(1, Occurrences(text, ", active=0, address=\\\\.\\pipe\\giveup:-1. Retry limit."));
    EXPECT_EQ(std::string::npos, text.find("Reconnect OK!"));
}

TEST_F(BreakTest, AContextClosedDuringTheChecksIsGivenUpWithoutARelease)
{
    // Closing while the context reports its break: the checks that follow
    // find it closing.
    GoSetXmlRpcDelay(kGoDelayReconnectCheck, 60000);
    CGoRefPtr<CGoXmlRpcClientContextEx> context;
    CGoRefPtr<CGoPipeStream> peer;
    Open("closing", context, peer);
    CGoKernelEvent reported(true, false);
    CGoKernelEvent closed(true, false);
    m_events->onNotify = [&](LONG state, LONG code) {
        if (state != 2 || code != 4) return;
        reported.Set();
        closed.Wait(5000);
    };
    peer->Close();
    ASSERT_EQ(WAIT_OBJECT_0, reported.Wait(5000));
    context->Close();
    closed.Set();
    // The report's worker posts the checks as it ends; the checks run next.
    for (int round = 0; round < 3; ++round) DrainPool();
    const std::string text = Logged();
    EXPECT_EQ(1, Occurrences(text, "Reconnect FAIL! <C> ctx=0x"));
    EXPECT_EQ(1, Occurrences(text, ". Context closing."));
    EXPECT_EQ(0, m_owner->releases);
    m_events->onNotify = nullptr;
}

TEST_F(BreakTest, AContextBackInTimeIsKeptAndAServerContextReopens)
{
    GoSetXmlRpcDelay(kGoDelayReconnectCheck, 60000);
    CGoRefPtr<CGoPipeStream> mine;
    CGoRefPtr<CGoPipeStream> peer;
    Connect("back", mine, peer);
    auto client = NewContext(true);
    client->SetStream(mine.Get());  // active: the first check finds it back
    (new CReconnectTransaction(client.Get()))->Execute();
    std::string text = Logged();
    EXPECT_EQ(1, Occurrences(text, "Reconnect OK! <C> ctx=0x"));
    EXPECT_EQ(1, Occurrences(text, ". ReconnectCount =  1"));

    // A server context tries to open its connection again, which a stream
    // context cannot do on its own; without stream it fails at once.
    auto server = NewContext(false);
    auto* checks = new CReconnectTransaction(server.Get());
    checks->AddRef();  // to see it posted again
    checks->Execute();
    EXPECT_EQ(std::string::npos, Logged().find("Reconnect OK!"));
    EXPECT_EQ(2, checks->GetRefCount());  // waiting for its next run
    EXPECT_EQ(S_OK, GoCancelDelayedTransaction(checks));
    checks->Release();
    checks->Release();
}

TEST_F(BreakTest, AFailedWriteBreaksTheConnectionUnlessTheContextIsClosing)
{
    for (const bool closing : {true, false}) {
        SCOPED_TRACE(closing ? "closing" : "open");
        CGoRefPtr<CGoPipeStream> mine;
        CGoRefPtr<CGoPipeStream> peer;
        Connect(closing ? "write1" : "write2", mine, peer);
        auto context = NewContext();
        Attach(context.Get(), mine.Get(), false);
        if (closing) context->SetClosing();
        CGoXmlDocument document;
        document.GetBody()->AddChild("Lost");
        {
            vmtest::FaultInjection fault(true, ERROR_ACCESS_DENIED, 1);
            EXPECT_TRUE(FAILED(context->WriteXmlDocument(&document, nullptr, 5000)));
        }
        EXPECT_TRUE(mine->IsBroken());
        DrainPool();
        const std::string text = Logged();
        EXPECT_EQ(closing ? 0 : 1, Occurrences(text, " ERROR WRITING TO STREAM. \\\\.\\pipe\\"));
        EXPECT_EQ(closing ? 0 : 1, Occurrences(text, "ConnectionIsBroken:"));
        EXPECT_EQ(closing, context->IsActive());  // a closing context's break is not handled

        // Nothing more is written on a broken stream.
        vmtest::OverlappedCounter counter;
        EXPECT_EQ(E_FAIL, context->WriteXmlDocument(&document, nullptr, 5000));
        EXPECT_EQ(0, counter.writes);
    }
    EXPECT_EQ(1, m_events->Count(2, 4));
}

}  // namespace
