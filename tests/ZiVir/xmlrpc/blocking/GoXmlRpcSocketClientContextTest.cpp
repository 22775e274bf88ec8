// covers the blocking context: the client greeting against a scripted
// server on a loopback socket, the connection let go on a close or a
// deactivation, the send's wake-up by Close and its callback, and a one-way
// request's completion by its write.
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/GoXmlRpcSocketClientContext.h"
#include "ZiVir/xmlrpc/blocking/SocketHolder.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/ConnectionIsBrokenTransaction.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/ZiVir/xmlrpc/TestSocketPair.h"
#include "tests/support/TestCallBack.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <functional>
#include <future>
#include <memory>
#include <string>

namespace {

using vmtest::kSocketWaitMs;

class SocketClientContextTest : public vmtest::ContextTest {
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        m_owner->Initialize(-1, 0, "1.0", "9.9", false);
        ASSERT_EQ(0, m_listener.Listen(0));
        m_port = vmtest::LocalPort(m_listener.GetHandle());
    }
    void TearDown() override
    {
        if (m_context) m_context->Close();
        if (m_server.valid()) m_server.get();
        DrainPool();
        m_context.Reset();
        ContextTest::TearDown();
    }

    CGoXmlRpcSocketClientContext* NewSocketContext()
    {
        CGoXmlRpcSocketClientContext* context = new CGoXmlRpcSocketClientContext;
        m_owner->GetContextArray().AddClientContext(m_owner.Get(), true, context);
        m_context = CGoRefPtr<CGoXmlRpcSocketClientContext>::Adopt(context);
        return context;
    }
    CGoConnectionInfo Record() const
    {
        CGoConnectionInfo record;
        record.m_Address = "127.0.0.1";
        record.m_Port = m_port;
        return record;
    }
    // The scripted server: accepts one connection and hands it to the script
    // on its own thread; the socket stays open until the test ends.
    void Serve(std::function<void(CGoSocket*)> script)
    {
        m_server = std::async(std::launch::async, [this, script] {
            CGoSocket* accepted = nullptr;
            ASSERT_EQ(0, m_listener.Accept(&accepted, kSocketWaitMs));
            m_peer.reset(accepted);
            script(accepted);
        });
    }
    // A peer that greets, reads the request and answers with the cookie,
    // without TLS.
    void ServeGreeting(LONG cookie)
    {
        Serve([cookie](CGoSocket* peer) {
            WriteGreeting(peer, "1.0");
            ReadRequest(peer);
            WriteAnswer(peer, cookie, 0);
        });
    }
    static void WriteGreeting(CGoSocket* peer, const char* version)
    {
        CGoXmlDocument greeting;
        CGoXmlTag* server = greeting.GetBody()->AddChild("XmlRpcServer");
        GoXmlWriteString(server, "HostName", "scripted");
        GoXmlWriteString(server, "Version", version);
        GoXmlWriteString(server, "ProductVersion", "1.2");
        EXPECT_EQ(S_OK, GoWriteXmlDocument(greeting, peer, kSocketWaitMs, nullptr));
    }
    static void ReadRequest(CGoSocket* peer)
    {
        CGoXmlDocument request;
        EXPECT_EQ(S_OK, GoReadXmlDocument(request, peer, kSocketWaitMs, nullptr));
        EXPECT_NE(nullptr, request.GetBody()->FindChild("ClientConnectionRequest"));
    }
    static void WriteAnswer(CGoSocket* peer, LONG cookie, LONG method)
    {
        CGoXmlDocument answer;
        CGoXmlTag* response = answer.GetBody()->AddChild("ClientConnectionResponse");
        GoXmlWriteULong(response, "cookies", static_cast<DWORD>(cookie));
        GoXmlWriteLong(response, "versionEx", method);
        EXPECT_EQ(S_OK, GoWriteXmlDocument(answer, peer, kSocketWaitMs, nullptr));
    }

    CGoSocket m_listener;
    int m_port = 0;
    std::unique_ptr<CGoSocket> m_peer;
    std::future<void> m_server;
    CGoRefPtr<CGoXmlRpcSocketClientContext> m_context;
};

TEST_F(SocketClientContextTest, GreetingEndsAsTheServerAnswers)
{
    struct Case {
        const char* name;
        const char* version;
        bool checkVersion;
        std::function<void(CGoSocket*)> answer;  // after the request was read
        HRESULT expected;
    };
    const Case cases[] = {
        {"version mismatch, checked", "2.0", true, nullptr, XMLRPC_E_INCOMPATIBLE_VERSION},
        {"version mismatch, not checked", "2.0", false, [](CGoSocket* peer) { WriteAnswer(peer, 0x10001, 0); }, S_OK},
        {"error with code 0", "1.0", true,
         [](CGoSocket* peer) {
             CGoXmlDocument refusal;
             GoXmlWriteError(refusal.GetBody(), "error", 0, "no", 0);
             EXPECT_EQ(S_OK, GoWriteXmlDocument(refusal, peer, kSocketWaitMs, nullptr));
         },
         E_FAIL},
        {"error with a code", "1.0", true,
         [](CGoSocket* peer) {
             CGoXmlDocument refusal;
             GoXmlWriteError(refusal.GetBody(), "error", E_ACCESSDENIED, "no", 0);
             EXPECT_EQ(S_OK, GoWriteXmlDocument(refusal, peer, kSocketWaitMs, nullptr));
         },
         E_ACCESSDENIED},
        {"neither error nor answer", "1.0", true,
         [](CGoSocket* peer) {
             CGoXmlDocument empty;
             EXPECT_EQ(S_OK, GoWriteXmlDocument(empty, peer, kSocketWaitMs, nullptr));
         },
         E_FAIL},
        // Agreed on TLS, the handshake fails (the peer closes): no clear
        // traffic after it.
        {"TLS handshake fails", "1.0", true,
         [](CGoSocket* peer) {
             WriteAnswer(peer, 0x10001, 4);
             peer->CloseSocket();
         },
         E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGoXmlRpcSocketClientContext* context = NewSocketContext();
        Serve([&c](CGoSocket* peer) {
            WriteGreeting(peer, c.version);
            if (c.answer) {
                ReadRequest(peer);
                c.answer(peer);
            }
        });
        CGoConnectionInfo record = Record();
        record.m_CheckVersion = c.checkVersion;
        EXPECT_EQ(c.expected, context->OpenContext(record, nullptr));
        EXPECT_EQ(c.expected == S_OK, context->IsActive());
        m_server.get();
        context->Close();
        m_peer.reset();
    }
}

TEST_F(SocketClientContextTest, ReconnectKeepsTheContextOnlyUnderItsKnownCookie)
{
    CGoXmlRpcSocketClientContext* context = NewSocketContext();
    ServeGreeting(0x20002);
    ASSERT_EQ(S_OK, context->OpenContext(Record(), nullptr));
    m_server.get();
    EXPECT_EQ(0x20002, context->GetPeerCookie());
    EXPECT_EQ("127.0.0.1", context->GetAddress());

    context->Deactivate();
    ServeGreeting(0x20002);
    EXPECT_EQ(S_OK, context->Reopen());
    m_server.get();
    EXPECT_TRUE(context->IsActive());

    context->Deactivate();
    ServeGreeting(0x30003);
    EXPECT_EQ(E_FAIL, context->Reopen());
    m_server.get();
    EXPECT_TRUE(m_events->WaitFor(1, 0));
    EXPECT_TRUE(m_events->WaitFor(2, 5));  // closed by the posted transaction
}

// A broken report names the socket it is about: one of a socket the context
// has since replaced (its client came back) leaves the new connection alone;
// one of the attached socket breaks it.
TEST_F(SocketClientContextTest, ALateBreakOfAReplacedSocketLeavesTheNewOneAlone)
{
    GoSetXmlRpcDelay(kGoDelayReconnectCheck, 60000);
    CGoXmlRpcSocketClientContext* context = NewSocketContext();
    const auto greet = [this] { ServeGreeting(0x20002); };
    greet();
    ASSERT_EQ(S_OK, context->OpenContext(Record(), nullptr));
    m_server.get();
    CSocketHolder* old = context->GetAttachedSocket();
    ASSERT_NE(nullptr, old);
    context->Deactivate();
    greet();
    ASSERT_EQ(S_OK, context->Reopen());
    m_server.get();
    CSocketHolder* fresh = context->GetAttachedSocket();
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(old, fresh);

    (new CConnectionIsBrokenTransaction(context, old))->Execute();
    EXPECT_TRUE(context->IsActive());
    (new CConnectionIsBrokenTransaction(context, fresh))->Execute();
    EXPECT_FALSE(context->IsActive());
    EXPECT_EQ(nullptr, context->GetAttachedSocket());
    old->Release();
    fresh->Release();
}

// A context let go of its connection (closed, or made inactive for a
// reconnect) closes it while the context itself is still referenced (a
// client interface holds it): the peer hears the end, and a server's
// context is not kept active by a connection nobody serves.
TEST_F(SocketClientContextTest, AClosedOrDeactivatedContextLetsItsConnectionGoWhileStillReferenced)
{
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "deactivated");
        CGoXmlRpcSocketClientContext* context = NewSocketContext();
        ServeGreeting(0x10001);
        ASSERT_EQ(S_OK, context->OpenContext(Record(), nullptr));
        m_server.get();
        if (close) {
            context->Close();
        } else {
            context->Deactivate();
        }
        DrainPool();
        pollfd end{static_cast<int>(m_peer->GetHandle()), POLLIN, 0};
        ASSERT_EQ(1, ::poll(&end, 1, static_cast<int>(kSocketWaitMs)));
        char byte = 0;
        EXPECT_EQ(0, ::recv(end.fd, &byte, 1, MSG_DONTWAIT));
        EXPECT_EQ(nullptr, CGoRefPtr<CSocketHolder>::Adopt(context->GetAttachedSocket()).Get());
        m_peer.reset();
        context->Close();
    }
}

TEST_F(SocketClientContextTest, CloseWakesAWaitingSenderAtOnceAndItsCallbackHearsItOnce)
{
    CGoXmlRpcSocketClientContext* context = NewSocketContext();
    ServeGreeting(0x10001);
    ASSERT_EQ(S_OK, context->OpenContext(Record(), nullptr));
    m_server.get();

    vmtest::CallBackRecord record;
    auto sent = std::async(std::launch::async, [&] {
        CGoXmlDocument request;
        CGoXmlDocument response;
        MakeRequest(request, "Wait");
        // No time-out would end it: only Close can.
        return context->SendXmlRpcRequest(&request, &response, -2,
                                          new AsynchRpcRequestCallBack(new vmtest::TestCallBack(record)));
    });
    // The request reaches the peer: the sender is waiting.
    CGoXmlDocument request;
    ASSERT_EQ(S_OK, GoReadXmlDocument(request, m_peer.get(), kSocketWaitMs, nullptr));
    context->Close();
    ASSERT_EQ(std::future_status::ready, sent.wait_for(std::chrono::seconds(5)));
    EXPECT_EQ(XMLRPC_E_REQUEST_CANCELLED, sent.get());
    DrainPool();
    EXPECT_EQ(1, record.calls.load());
    EXPECT_EQ(XMLRPC_E_REQUEST_CANCELLED, record.result.load());
}

// A one-way request has no answer: it is over once written. Its callback
// hears the write then, on the writing thread, and its slot is free for the
// next request; the context's close later tells it nothing more.
TEST_F(SocketClientContextTest, AOneWayRequestWithACallbackCompletesOnceWrittenAndFreesItsSlot)
{
    CGoXmlRpcSocketClientContext* context = NewSocketContext();
    ServeGreeting(0x10001);
    ASSERT_EQ(S_OK, context->OpenContext(Record(), nullptr));
    m_server.get();

    vmtest::CallBackRecord record;
    for (int round = 0; round < 2; ++round) {
        CGoXmlDocument request;
        CGoXmlDocument response;
        MakeRequest(request, "Notify");
        ASSERT_EQ(S_OK, context->SendXmlRpcRequest(&request, &response, 0,
                                                   new AsynchRpcRequestCallBack(new vmtest::TestCallBack(record))));
        CGoXmlDocument written;
        ASSERT_EQ(S_OK, GoReadXmlDocument(written, m_peer.get(), kSocketWaitMs, nullptr));
        // The write job's run, then the re-post it made.
        DrainPool();
        DrainPool();
        EXPECT_EQ(round + 1, record.calls.load());
        EXPECT_EQ(S_OK, record.result.load());
        EXPECT_EQ(FALSE, record.synchronous.load());
        EXPECT_EQ(1u, context->GetRequestTable().GetSlotCount());
    }
    context->Close();
    DrainPool();
    EXPECT_EQ(2, record.calls.load());
    EXPECT_EQ(0, record.abandons.load());
}

}  // namespace
