// covers the stream manager end to end in one process: a server listening
// on a pipe, a client context opened to it, requests served, the close and
// the stop; the listening and open failures.
#include "ZiVir/xmlrpc/stream/GoXmlRpcManagerEx.h"

#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcLimits.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/stream/GoXmlRpcClientContextEx.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/ZiVir/xmlrpc/TestSocketPair.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vmtest::GeneralApiCalls;
using vmtest::PipeName;
using vmtest::PipeRecord;

class GoXmlRpcManagerExTest : public vmtest::TransportTest {
protected:
    void TearDown() override
    {
        if (m_checkDelay >= 0) GoSetXmlRpcDelay(kGoDelayReconnectCheck, m_checkDelay);
        vmtest::TransportTest::TearDown();
    }

    // A client opened on a listening pipe and the server's end of it, both
    // active. The reconnect checks are far apart until the test ends, so
    // none gives a broken connection up while the test looks at it; the
    // manager's notifications go to m_events.
    void ConnectWithSlowChecks(CGoRefPtr<CGoXmlRpcClientContext>& client, CGoRefPtr<CGoXmlRpcClientContext>& server)
    {
        m_checkDelay = GoGetXmlRpcDelay(kGoDelayReconnectCheck);
        GoSetXmlRpcDelay(kGoDelayReconnectCheck, 60000);
        m_manager->SetEventHandler(m_events.Get());
        ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
        client = Context(Open("agent"));
        ASSERT_TRUE(client);
        server = ServerEnd(client.Get());
        ASSERT_TRUE(server);
    }

    // A client opened on the listening pipe "agent" while the greeting
    // time-out is short. On a loaded machine an open can take longer than
    // that time-out, which then ends it and says so: that open is tried
    // again. Null when 20 did not open.
    CGoRefPtr<CGoXmlRpcClientContext> OpenWithinTheGreetingTimeOut()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            vmtest::TestLogCapture log;
            DWORD cookie = 0;
            if (m_manager->OpenClientContext(PipeRecord("agent"), &cookie, nullptr, nullptr) == S_OK) {
                return Context(cookie);
            }
            const bool timedOut = log.Take().find("did not finish its greeting within") != std::string::npos;
            EXPECT_TRUE(timedOut);
            if (!timedOut) break;
        }
        return {};
    }

    CGoRefPtr<vmtest::NotificationRecorder> m_events =
        CGoRefPtr<vmtest::NotificationRecorder>::Adopt(new vmtest::NotificationRecorder);

private:
    int m_checkDelay = -1;
};

TEST_F(GoXmlRpcManagerExTest, OpensAContextToAListeningPipeAndCallsThroughIt)
{
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    const DWORD cookie = Open("agent");
    ASSERT_NE(static_cast<DWORD>(-1), cookie);
    const auto client = Context(cookie);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->IsActive());
    EXPECT_TRUE(client->IsClient());
    EXPECT_NE(-1, client->GetPeerCookie());
    EXPECT_EQ(m_manager->GetHostName(), client->GetPeerHostName());
    EXPECT_EQ("5.7.801.0", client->GetPeerProductVersion());
    EXPECT_TRUE(client->GetPeerUnicodeSupport());

    // The server's end lives in the same manager: its context has the cookie
    // the client was given.
    const auto server = ServerEnd(client.Get());
    ASSERT_TRUE(server);
    EXPECT_FALSE(server->IsClient());
    EXPECT_EQ(m_manager->GetHostName(), server->GetPeerHostName());

    EXPECT_EQ("hello", CallEcho(client.Get(), "hello"));
    EXPECT_EQ("again", CallEcho(client.Get(), "again"));
    EXPECT_EQ(2, m_manager->GetActiveCount());
}

TEST_F(GoXmlRpcManagerExTest, ServesEveryClientThatComes)
{
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    const auto first = Context(Open("agent"));
    const auto second = Context(Open("agent"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetPeerCookie(), second->GetPeerCookie());
    EXPECT_EQ("one", CallEcho(first.Get(), "one"));
    EXPECT_EQ("two", CallEcho(second.Get(), "two"));
}

// One of the transport's waits set for a test, and put back after it.
class ScopedDelay {
public:
    ScopedDelay(GoXmlRpcDelay delay, int milliseconds)
        : m_delay(delay), m_previous(GoSetXmlRpcDelay(delay, milliseconds))
    {}
    ~ScopedDelay() { GoSetXmlRpcDelay(m_delay, m_previous); }
    ScopedDelay(const ScopedDelay&) = delete;
    ScopedDelay& operator=(const ScopedDelay&) = delete;

private:
    GoXmlRpcDelay m_delay;
    int m_previous;
};

TEST_F(GoXmlRpcManagerExTest, AClientThatDoesNotFinishItsGreetingInTimeIsClosed)
{
    const ScopedDelay greeting(kGoDelayServerGreeting, 200);
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    const std::string request = vmtest::Request(0, "1.0", 1);
    struct Case {
        const char* name;
        std::string sent;
    };
    for (const Case& sending : {Case{"nothing", ""}, Case{"half a request", request.substr(0, request.size() / 2)}}) {
        SCOPED_TRACE(sending.name);
        vmtest::RawPipeClient client("agent");
        CGoXmlDocument server;
        ASSERT_TRUE(client.Read(&server));
        // On a loaded machine the time-out may end the connection before
        // the half request goes: the connection is closed all the same.
        if (!sending.sent.empty()) client.SendIfOpen(sending.sent);
        EXPECT_TRUE(client.WaitClosed());
    }

    // A client whose greeting ended is served after the time-out passed.
    const auto client = OpenWithinTheGreetingTimeOut();
    ASSERT_TRUE(client);
    // At least the time-out; longer changes nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ("still", CallEcho(client.Get(), "still"));
}

// The server's end tells of its new context before its set-up ends. Held
// there well past the greeting time-out, the set-up ends long after its
// client was answered: the time-out, which then still ran, closed that
// client's connection after it had been opened.
TEST_F(GoXmlRpcManagerExTest, AClientAnsweredWithinTheGreetingTimeOutStaysConnected)
{
    const ScopedDelay greeting(kGoDelayServerGreeting, 300);
    const auto held = std::make_shared<std::atomic<int>>(0);
    m_events->onNotify = [held](LONG state, LONG code) {
        if (state != 2 || code != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ++*held;
    };
    m_manager->SetEventHandler(m_events.Get());
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    const auto client = OpenWithinTheGreetingTimeOut();
    ASSERT_TRUE(client);
    for (int waited = 0; held->load() == 0 && waited < 10000; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(1, held->load());
    EXPECT_EQ("still", CallEcho(client.Get(), "still"));
}

// Peers that stop halfway, in their greeting or in a request after it, are
// waited for through the reactor: more of them than the pool has workers do
// not keep the next client from being served, and they are still connected
// when it is (their time-outs have not ended them to make room).
TEST_F(GoXmlRpcManagerExTest, PeersThatStopHalfwayDoNotKeepTheNextClientWaiting)
{
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    const std::string greeting = vmtest::Request(0, "1.0", kGoTrafficMethodCopy);
    const std::string request =
        "<?xml version=\"1.0\"?><Xml><Header></Header><Body><XmlRpcRequest>" + std::string(5000, 'x');
    constexpr int kPerKind = 12;  // the pool has ten workers
    std::vector<std::unique_ptr<vmtest::RawPipeClient>> stalled;
    for (int i = 0; i < 2 * kPerKind; ++i) {
        auto peer = std::make_unique<vmtest::RawPipeClient>("agent");
        CGoXmlDocument document;
        ASSERT_TRUE(peer->Read(&document));
        if (i < kPerKind) {
            peer->Send(greeting.substr(0, greeting.size() / 2));
        } else {
            peer->Send(greeting);
            ASSERT_TRUE(peer->Read(&document));
            peer->Send("<packet>" + request + "</packet>");
        }
        stalled.push_back(std::move(peer));
    }

    const auto client = Context(Open("agent"));
    ASSERT_TRUE(client);
    EXPECT_EQ("served", CallEcho(client.Get(), "served"));
    for (const auto& peer : stalled) EXPECT_TRUE(peer->StillOpen());
}

// A request document from a greeted client (copy method) that passes one of
// the limits on what a connection may cost: refused, logged, and the
// connection ends.
TEST_F(GoXmlRpcManagerExTest, ADocumentPastALimitEndsItsConnection)
{
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    struct Case {
        const char* name;
        std::string inside;
        const char* logged;
    };
    std::string elements;
    for (int i = 0; i <= kGoMaxDocumentNodes; ++i) elements += "<a></a>";
    const Case cases[] = {
        {"elements", elements, "more than 16384 elements and attributes"},
        {"bytes", "<a>" + std::string(kGoMaxDocumentBytes, 'x') + "</a>", "document larger than 2097152 bytes"},
    };
    for (const Case& limit : cases) {
        SCOPED_TRACE(limit.name);
        vmtest::RawPipeClient client("agent");
        CGoXmlDocument document;
        ASSERT_TRUE(client.Read(&document));
        client.Send(vmtest::Request(0, "1.0", kGoTrafficMethodCopy));
        ASSERT_TRUE(client.Read(&document));
        const std::string request = "<?xml version=\"1.0\"?><Xml><Header></Header><Body><XmlRpcRequest>" +
                                    limit.inside + "</XmlRpcRequest></Body></Xml>";
        std::string logged;
        bool closed = false;
        {
            vmtest::TestLogCapture log;
            for (std::size_t at = 0; at < request.size(); at += 8192) {
                if (!client.SendIfOpen("<packet>" + request.substr(at, 8192) + "</packet>")) break;
            }
            closed = client.WaitClosed();
            logged = log.Take();
        }
        EXPECT_TRUE(closed);
        EXPECT_NE(std::string::npos, logged.find(limit.logged)) << logged;
        EXPECT_NE(std::string::npos, logged.find("passes the transport's limits; connection closed")) << logged;
    }
}

TEST_F(GoXmlRpcManagerExTest, CloseByCookieTellsThePeerWithState0)
{
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    const DWORD cookie = Open("agent");
    const auto client = Context(cookie);
    ASSERT_EQ("x", CallEcho(client.Get(), "x"));
    m_manager->CloseClientContextByCookie(cookie);
    m_manager->CloseClientContextByCookie(0x7FFF0001);  // no such context: nothing
    GeneralApiCalls& calls = GeneralApiCalls::Get();
    ASSERT_TRUE(calls.WaitForClose());
    EXPECT_EQ(std::vector<int>{0}, calls.closeStates);
    // The client's end stays open until the peer ends the connection.
    EXPECT_FALSE(client->IsClosing());
}

// A context closed before it had a connection has no peer to tell, and
// nothing else would ever end it: it gives its slot back, and the next
// context takes that slot.
TEST_F(GoXmlRpcManagerExTest, AContextClosedWithoutAConnectionGivesItsSlotBack)
{
    vmtest::TestLogCapture log;  // the refused one-way request is logged
    DWORD firstSlot = 0;
    for (const bool client : {true, false, true}) {
        SCOPED_TRACE(client);
        CGoXmlRpcClientContext* made = nullptr;
        ASSERT_EQ(S_OK, m_manager->CreateClientContext(&made, client, nullptr));
        const auto slot = static_cast<DWORD>(made->GetCookie()) >> 16;
        if (firstSlot == 0) firstSlot = slot;
        EXPECT_EQ(firstSlot, slot);
        m_manager->CloseClientContext(made, false);
        made->Release();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_manager->GetInactiveCount() != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(0, m_manager->GetInactiveCount());
    }
}

// A server's end whose client left is never reconnected on its old stream
// (a client comes back through the listener): the stream's descriptor goes
// at once, and the context stays for the reconnect checks.
TEST_F(GoXmlRpcManagerExTest, AServerEndWhoseClientLeftClosesItsStreamAndWaitsForTheClient)
{
    CGoRefPtr<CGoXmlRpcClientContext> client;
    CGoRefPtr<CGoXmlRpcClientContext> server;
    ASSERT_NO_FATAL_FAILURE(ConnectWithSlowChecks(client, server));
    auto* serverEx = dynamic_cast<CGoXmlRpcClientContextEx*>(server.Get());
    ASSERT_NE(nullptr, serverEx);
    CGoStream* attached = nullptr;
    ASSERT_EQ(S_OK, serverEx->GetStream(&attached));
    const auto stream = CGoRefPtr<CGoStream>::Adopt(attached);
    ASSERT_NE(-1, stream->GetHandle());

    client->Close();
    ASSERT_TRUE(m_events->WaitFor(2, 2));  // the server's end broke
    EXPECT_EQ(-1, stream->GetHandle());
    CGoStream* left = nullptr;
    EXPECT_EQ(E_FAIL, serverEx->GetStream(&left));
    EXPECT_FALSE(server->IsClosing());
    EXPECT_TRUE(Context(static_cast<DWORD>(server->GetCookie())));
}

TEST_F(GoXmlRpcManagerExTest, StopDoesNotWaitForTheChecksOfABrokenConnection)
{
    // Checks far apart: the stop would time out if it waited for the next.
    {
        CGoRefPtr<CGoXmlRpcClientContext> client;
        CGoRefPtr<CGoXmlRpcClientContext> server;
        ASSERT_NO_FATAL_FAILURE(ConnectWithSlowChecks(client, server));
        // The server's end goes: the client's connection breaks.
        server->Close();
        ASSERT_TRUE(m_events->WaitFor(2, 4));
    }
    vmtest::TestLogCapture log;
    m_manager.Reset();
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("XmlRpc stopped.")) << text;
    EXPECT_EQ(std::string::npos, text.find("Timeout.")) << text;
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));  // for TearDown's stop
}

TEST_F(GoXmlRpcManagerExTest, DisconnectTellsTheClientToGoWithState1)
{
    // The server's end is released a second after it told the client; on a
    // busy machine the one-way notice may not be written by then, and the
    // release would drop it. The test holds the release back.
    const int delay = GoGetXmlRpcDelay(kGoDelayRelease);
    GoSetXmlRpcDelay(kGoDelayRelease, 600000);
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    const auto client = Context(Open("agent"));
    ASSERT_TRUE(client);
    const auto server = ServerEnd(client.Get());
    ASSERT_TRUE(server);
    auto* streams = dynamic_cast<CGoXmlRpcManagerEx*>(m_manager.Get());
    ASSERT_NE(nullptr, streams);
    streams->DisconnectClientContext(server.Get(), 0);
    GoSetXmlRpcDelay(kGoDelayRelease, delay);
    ASSERT_TRUE(GeneralApiCalls::Get().WaitForClose());
    EXPECT_EQ(std::vector<int>{1}, GeneralApiCalls::Get().closeStates);
    EXPECT_TRUE(server->IsReleasePosted());
}

TEST_F(GoXmlRpcManagerExTest, OpenFailuresLeaveNoContext)
{
    vmtest::TestLogCapture log;
    // Nobody listens.
    EXPECT_EQ(static_cast<DWORD>(-1), Open("nobody", E_FAIL));

    // No address, and a type without stream.
    CGoXmlRpcClientContext* made = nullptr;
    ASSERT_EQ(S_OK, m_manager->CreateClientContext(&made, true, nullptr));
    const auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(made);
    EXPECT_EQ(E_FAIL, context->OpenContext(CGoConnectionInfo(), nullptr));
    EXPECT_NE(std::string::npos,
              log.Take().find("CGoXmlRpcClientContextEx::OpenContext : connectionInfo.m_Address = NULL"));
    CGoConnectionInfo unknown = PipeRecord("agent");
    unknown.m_StreamType = 7;
    EXPECT_EQ(E_FAIL, context->OpenContext(unknown, nullptr));
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlRpcClientContextEx::OpenContext : NewStream failed"));
    // A pipe name is no host for a socket.
    CGoConnectionInfo socket = PipeRecord("agent");
    socket.m_StreamType = kGoStreamTypeSocket;
    EXPECT_TRUE(FAILED(context->OpenContext(socket, nullptr)));
    EXPECT_FALSE(context->IsActive());

    // A suspended manager opens nothing and leaves the cookie alone.
    GoSuspendXmlRpcServer(3);
    DWORD cookie = 42;
    EXPECT_EQ(E_FAIL, m_manager->OpenClientContext(PipeRecord("agent"), &cookie, nullptr, nullptr));
    EXPECT_EQ(42u, cookie);
    GoResumeXmlRpcServer();
}

TEST_F(GoXmlRpcManagerExTest, ASetUpTimeOutHoldsOnlyForTheOpening)
{
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    for (const char* name : {"agent", "nobody"}) {
        SCOPED_TRACE(name);
        CGoXmlRpcClientContext* made = nullptr;
        ASSERT_EQ(S_OK, m_manager->CreateClientContext(&made, true, nullptr));
        const auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(made);
        context->SetReadWriteTimeout(7777);
        CGoConnectionInfo record = PipeRecord(name);
        record.m_Timeout = 5000;
        const HRESULT hr = context->OpenContext(record, nullptr);
        EXPECT_EQ(std::string(name) == "agent", SUCCEEDED(hr)) << std::hex << hr;
        EXPECT_EQ(7777, context->GetReadWriteTimeout());
        context->Close();
    }
}

TEST_F(GoXmlRpcManagerExTest, ListeningOnATakenSocketPortFailsCleanly)
{
    CGoSocket taken;
    ASSERT_EQ(0, taken.Listen(0));
    vmtest::TestLogCapture log;
    EXPECT_EQ(E_FAIL, GoListenSocket(vmtest::LocalPort(taken.GetHandle()), 0));
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("GoListenSocket: backlog isn't valid"));
    EXPECT_EQ(std::string::npos, text.find("> Listen socket"));
    CGoConnectionInfo none = PipeRecord("agent");
    none.m_Port = -1;
    EXPECT_EQ(S_OK, m_manager->Listen(none));
}

}  // namespace
