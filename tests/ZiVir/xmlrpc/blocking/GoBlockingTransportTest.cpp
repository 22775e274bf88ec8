// covers the blocking generation end to end on loopback ports: a server
// started with GoInitXmlRpc, blocking clients of each traffic method 0 to
// 3, a stream client against the blocking server, blocking clients against
// a stream server's socket, the greeting's version check and the blocking
// server's refusals, a failed TLS accept on the blocking server, and the
// listener's start, refusal and stop.
#include "ZiVir/rtl/component/GoClassFactoryFor.h"
#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcServer.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/GoXmlRpcListener.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "ZiVir/xmlrpc/reactor/GoReactor.h"
#include "ZiVir/xmlrpc/socket/GoInitWinSock.h"
#include "ZiVir/xmlrpc/socket/GoSocket.h"
#include "ZiVir/xmlrpc/stream/GoXmlRpcManagerEx.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "tests/ZiVir/xmlrpc/TestCertificates.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/ZiVir/xmlrpc/TestSocketPair.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestRegistryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// {6A1F0C22-3B9E-4D1F-8B62-7E1D3C8B2B01}
constexpr GUID kEchoClass = {0x6A1F0C22u, 0x3B9Eu, 0x4D1Fu, {0x8Bu, 0x62u, 0x7Eu, 0x1Du, 0x3Cu, 0x8Bu, 0x2Bu, 0x01u}};

// Answers with the request's method as "Echo".
class EchoServer final : public CGoXmlRpcServerImpl {
public:
    // Writes into the XmlRpcResponse child that the response already holds; if that child is
    // missing, it still returns S_OK with no Echo written.
    HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument* response) override
    {
        CGoXmlTag* answer = response->GetBody()->FindChild("XmlRpcResponse");
        if (answer != nullptr) GoXmlWriteString(answer, "Echo", vmtest::ContextTest::Method(*request).c_str());
        return S_OK;
    }
};

// A blocking client that asks the server for one traffic method.
class MethodClient : public CGoXmlRpcManager {
public:
    // Ignores the offered list and the flag, and returns the fixed method, so each client forces
    // exactly one traffic method on the server.
    explicit MethodClient(LONG method) : m_method(method) {}
    LONG ChooseTrafficEncryption(const std::vector<LONG>&, bool) override { return m_method; }

private:
    LONG m_method;
};

// What a raw client on a blocking server's port got: the greeting, and the
// answer to its connection request (none sent when the request is empty).
struct RawGreeting {
    // True only when the first document had an XmlRpcServer child.
    bool greeted = false;
    // True when a second document arrived within kRawWaitMs; a refusal leaves it false by dropping
    // the connection.
    bool answered = false;
};

constexpr int kRawWaitMs = 10000;

// Writes the bytes as they are and sends them at once.
void SendRaw(CGoSocket& socket, const std::string& bytes)
{
    int length = static_cast<int>(bytes.size());
    // length is passed by address because Write can change it; Flush sends whatever Write left
    // buffered, so the peer sees the bytes before the next read.
    EXPECT_EQ(0, socket.Write(bytes.data(), &length, vmtest::kSocketWaitMs));
    EXPECT_EQ(0, socket.Flush(vmtest::kSocketWaitMs, nullptr));
}

// Connects without the client library: reads the greeting first, since the server speaks first,
// then sends the request if there is one, then tries to read one answer.
RawGreeting GreetRaw(int port, const std::string& request)
{
    RawGreeting seen;
    CGoSocket client;
    EXPECT_EQ(0, client.Connect("127.0.0.1", port, vmtest::kSocketWaitMs));
    CGoXmlDocument document;
    seen.greeted = GoReadXmlDocument(document, &client, kRawWaitMs, nullptr) == S_OK &&
                   document.GetBody()->FindChild("XmlRpcServer") != nullptr;
    if (!request.empty()) SendRaw(client, request);
    // A dropped connection ends the read at once; the wait only guards.
    document.Reset();
    seen.answered = GoReadXmlDocument(document, &client, kRawWaitMs, nullptr) == S_OK;
    return seen;
}

// A port nobody listens on now, for what never listens (servers use Serve).
int FreePort()
{
    // Port 0 lets the system pick an unused port; the probe closes when it leaves scope, which
    // frees the port again.
    CGoSocket probe;
    EXPECT_EQ(0, probe.Listen(0));
    return vmtest::LocalPort(probe.GetHandle());
}

// Registers only the echo class; each test starts and stops its own server or listener.
class BlockingTransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, GoInitClassManager());
        const GoClassRegistration classes[] = {
            {&kEchoClass, &CGoClassFactoryFor<EchoServer>::Create},
            {nullptr, nullptr},
        };
        ASSERT_EQ(S_OK, GoRegisterClasses(classes));
        // Set even for tests that never call Serve, so they still have a port that nobody listens
        // on.
        m_port = FreePort();
    }
    void TearDown() override { GoShutdownClassManager(); }

    CGoConnectionInfo Record() const
    {
        CGoConnectionInfo record;
        record.m_Address = "127.0.0.1";
        record.m_Port = m_port;
        // One attempt, so a refused or dropped open fails at once instead of being tried the
        // default 4 times.
        record.m_OpenAttempts = 1;
        return record;
    }
    // Opens a context on the client manager and asks it for one echo.
    static void RoundTrip(CGoXmlRpcManager* client, const CGoConnectionInfo& record, const char* method)
    {
        DWORD cookie = 0;
        ASSERT_EQ(S_OK, client->OpenClientContext(record, &cookie, nullptr, nullptr));
        CGoXmlRpcClientContext* found = nullptr;
        client->GetClientContext(cookie, &found);
        const auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(found);
        ASSERT_TRUE(context);
        // Three requests on one context show that the connection stays usable after the first
        // round trip.
        for (int i = 0; i < 3; ++i) {
            CGoXmlDocument request;
            CGoXmlDocument response;
            vmtest::ContextTest::MakeRequest(request, method, kEchoClass);
            ASSERT_EQ(S_OK, context->SendXmlRpcRequest(&request, &response, 10000, nullptr));
            EXPECT_EQ(method, vmtest::ContextTest::Echo(response));
        }
    }

    // Starts the server on a port nobody holds, which becomes m_port.
    bool Serve(const std::function<HRESULT(int port)>& start)
    {
        // StartOnFreePort gives 0 when no start succeeded; the test asserts on that.
        m_port = vmtest::StartOnFreePort(start);
        return m_port != 0;
    }

    int m_port = 0;
};

TEST_F(BlockingTransportTest, BlockingClientsTalkToABlockingServerInEachMethod)
{
    // The blocking server's version "1.0" and product "9.9" match what the clients pass to
    // Initialize.
    ASSERT_TRUE(Serve([](int port) { return GoInitXmlRpc(port, 0, "1.0", "9.9", false); }));
    for (LONG method : {0, 1, 2, 3}) {
        SCOPED_TRACE(method);
        // A new client manager for each method, shut down before the next one, so no connection is
        // reused across methods.
        auto client = CGoRefPtr<MethodClient>::Adopt(new MethodClient(method));
        ASSERT_EQ(S_OK, client->Initialize(-1, 0, "1.0", "9.9", true));
        RoundTrip(client.Get(), Record(), ("method " + std::to_string(method)).c_str());
        // The server read the requests through a work item, which stays
        // while the client is connected; the pool's statistics see it.
        CGoTransactionMgr* pool = nullptr;
        ASSERT_EQ(S_OK, GoGetTransactionMgr(&pool));
        GoTransactionPoolInfo info;
        pool->GetPoolInfo(info);
        // Checked inside the loop while the client is still connected, because the work item lasts
        // only as long as the connection.
        EXPECT_GE(info.xmlRpcStatistics, 1);
        client->Shutdown(nullptr);
    }
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
}

TEST_F(BlockingTransportTest, StreamClientTalksToABlockingServer)
{
    // The pool and the socket library outlive both servers.
    ASSERT_EQ(S_OK, GoStartTransactionSubsystem(4, 4, 0));
    ASSERT_EQ(S_OK, GoInitWinSock());
    auto reactor = CGoRefPtr<CGoReactor>::Adopt(new CGoReactor(0));
    ASSERT_EQ(S_OK, reactor->Start());

    ASSERT_TRUE(Serve([](int port) { return GoInitXmlRpc(port, 0, "1.0", "9.9", false); }));
    {
        // The stream client manager is built on the reactor started above, and the scope releases
        // it before the server shuts down.
        auto client = CGoRefPtr<CGoXmlRpcManagerEx>::Adopt(new CGoXmlRpcManagerEx(reactor.Get()));
        ASSERT_EQ(S_OK, client->Initialize(-1, 0, "1.0", "9.9", false));
        RoundTrip(client.Get(), Record(), "stream client");
        client->Shutdown(nullptr);
    }
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());

    // Torn down in the reverse order of starting.
    reactor->Stop();
    GoShutdownWinSock();
    GoStopTransactionSubsystem();
}

TEST_F(BlockingTransportTest, BlockingClientsTalkToAStreamServerInEachMethod)
{
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "9.9", false));
    // The stream server takes connections only once GoListenSocket opens the port; Serve retries
    // this on another port if the first one is taken.
    ASSERT_TRUE(Serve([](int port) { return GoListenSocket(port, 5); }));
    for (LONG method : {0, 1, 2, 3}) {
        SCOPED_TRACE(method);
        auto client = CGoRefPtr<MethodClient>::Adopt(new MethodClient(method));
        ASSERT_EQ(S_OK, client->Initialize(-1, 0, "1.0", "9.9", true));
        RoundTrip(client.Get(), Record(), ("blocking client " + std::to_string(method)).c_str());
        client->Shutdown(nullptr);
    }
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
}

TEST_F(BlockingTransportTest, AServerOfAnotherVersionFailsTheCheckingClient)
{
    // Server version "2.0" against client version "1.0", with the client's check left on by
    // Record().
    ASSERT_TRUE(Serve([](int port) { return GoInitXmlRpc(port, 0, "2.0", "9.9", false); }));
    auto client = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
    ASSERT_EQ(S_OK, client->Initialize(-1, 0, "1.0", "9.9", false));
    {
        vmtest::TestLogCapture log;
        DWORD cookie = 0;
        EXPECT_EQ(XMLRPC_E_INCOMPATIBLE_VERSION, client->OpenClientContext(Record(), &cookie, nullptr, nullptr));
        // A failed open leaves the cookie at -1, not at the 0 it started with.
        EXPECT_EQ(static_cast<DWORD>(-1), cookie);
        EXPECT_NE(std::string::npos,
                  log.Take().find("Incompatable server version. Server version '2.0' Client version '1.0'."));
    }
    {
        // Unchecked, the client asks on, and the server refuses the version.
        vmtest::TestLogCapture log;
        CGoConnectionInfo record = Record();
        record.m_CheckVersion = false;
        DWORD cookie = 0;
        const HRESULT hr = client->OpenClientContext(record, &cookie, nullptr, nullptr);
        EXPECT_TRUE(FAILED(hr)) << hr;
        // The failure comes from the server's refusal after the greeting, not from the client's
        // own version check.
        EXPECT_NE(XMLRPC_E_INCOMPATIBLE_VERSION, hr);
        EXPECT_EQ(static_cast<DWORD>(-1), cookie);
        EXPECT_EQ(1u, vmtest::CountOf(log.Take(), "SetupClientConnection: XmlRpc version is incompatable."));
    }
    client->Shutdown(nullptr);
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
}

// name is the test's suffix; version and method go into the raw connection request; logged is the
// line that must appear exactly once.
struct BlockingRefusal {
    const char* name;
    const char* version;
    LONG method;
    const char* logged;
};

class BlockingRefusalTest : public BlockingTransportTest, public testing::WithParamInterface<BlockingRefusal> {};

TEST_P(BlockingRefusalTest, DropsTheConnectionUnanswered)
{
    const BlockingRefusal& test = GetParam();
    ASSERT_TRUE(Serve([](int port) { return GoInitXmlRpc(port, 0, "1.0", "9.9", false); }));
    {
        vmtest::TestLogCapture log;
        // A cookie of -1 in the request, as a blocking client sends for a new connection.
        const RawGreeting seen = GreetRaw(m_port, vmtest::Request(static_cast<DWORD>(-1), test.version, test.method));
        EXPECT_TRUE(seen.greeted);
        EXPECT_FALSE(seen.answered);
        const std::string text = log.Take();
        EXPECT_EQ(1u, vmtest::CountOf(text, test.logged)) << text;
        // 0x80004005 is E_FAIL, which the refused setup reports.
        EXPECT_EQ(1u,
                  vmtest::CountOf(text, "] failed with error: 0x80004005 : CGoXmlRpcManager::SetupClientConnection()"));
    }
    // The refusal left the server serving.
    const RawGreeting next = GreetRaw(m_port, vmtest::Request(static_cast<DWORD>(-1), "1.0", 0));
    EXPECT_TRUE(next.greeted);
    EXPECT_TRUE(next.answered);
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
}

// The rows cover a foreign version, no traffic method (-1) and a method number the server does not
// know (9).
INSTANTIATE_TEST_SUITE_P(
    Requests, BlockingRefusalTest,
    testing::Values(BlockingRefusal{"OtherVersion", "2.0", 0, "SetupClientConnection: XmlRpc version is incompatable."},
                    BlockingRefusal{"NoMethod", "1.0", -1, "SetupClientConnection: Encryption is incompatable."},
                    BlockingRefusal{"UnknownMethod", "1.0", 9, "Can't set traffic encryption ( 9 )"}),
    [](const testing::TestParamInfo<BlockingRefusal>& row) { return row.param.name; });

TEST_F(BlockingTransportTest, ASuspendedServerGreetsAndDropsTheConnection)
{
    ASSERT_TRUE(Serve([](int port) { return GoInitXmlRpc(port, 0, "1.0", "9.9", false); }));
    // While suspended, the server still accepts and greets, then drops the connection without
    // reading a request.
    ASSERT_EQ(S_OK, GoSuspendXmlRpcServer(5));
    // An empty request: GreetRaw sends nothing and only waits for the drop.
    const RawGreeting seen = GreetRaw(m_port, "");
    EXPECT_TRUE(seen.greeted);
    EXPECT_FALSE(seen.answered);
    // A blocking client reads the greeting and then the dropped connection.
    auto client = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
    ASSERT_EQ(S_OK, client->Initialize(-1, 0, "1.0", "9.9", false));
    DWORD cookie = 0;
    EXPECT_TRUE(FAILED(client->OpenClientContext(Record(), &cookie, nullptr, nullptr)));
    EXPECT_EQ(static_cast<DWORD>(-1), cookie);
    // After the resume, the same client manager opens at once, so the failed open left it usable.
    ASSERT_EQ(S_OK, GoResumeXmlRpcServer());
    RoundTrip(client.Get(), Record(), "resumed");
    client->Shutdown(nullptr);
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
}

TEST_F(BlockingTransportTest, ListenerStopsWithoutClientAndRefusesWhileSuspended)
{
    // Captures the log for the whole test so that the refusal line can be checked after the
    // listener stops.
    vmtest::TestLogCapture log;
    // No GoInitXmlRpc starts a pool here, so it is started by hand and stopped before the
    // failed-start checks below, which expect no pool.
    ASSERT_EQ(S_OK, GoStartTransactionSubsystem(2, 2, 0));
    auto manager = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
    {
        // Never asked to listen: gone at once.
        CGoXmlRpcListener idle(manager.Get(), m_port);
    }
    {
        std::unique_ptr<CGoXmlRpcListener> started;
        // The listener is made inside the start function, so a retry on another port gets a new
        // listener; the unique_ptr keeps the last one.
        ASSERT_TRUE(Serve([&](int port) {
            started = std::make_unique<CGoXmlRpcListener>(manager.Get(), port);
            return started->StartListening();
        }));
        CGoXmlRpcListener& listener = *started;
        // Suspended after the start: connections are still accepted, but each one is refused and
        // closed.
        manager->SuspendListening();
        CGoSocket client;
        ASSERT_EQ(0, client.Connect("127.0.0.1", m_port, vmtest::kSocketWaitMs));
        // The refused connection is closed: the client reads its end.
        char byte = 0;
        int length = 1;
        // A nonzero result means the read saw the connection end instead of data.
        EXPECT_NE(0, client.Read(&byte, &length, vmtest::kSocketWaitMs));
        listener.StopListening();
        EXPECT_TRUE(listener.WaitDone(5000));
        const std::string text = log.Take();
        EXPECT_NE(std::string::npos,
                  text.find("Connection refused on port " + std::to_string(m_port) + " from '127.0.0.1' port " +
                            std::to_string(vmtest::LocalPort(client.GetHandle())) + "."));
    }
    manager->Shutdown(nullptr);
    GoStopTransactionSubsystem();

    // A port another socket holds: the start fails and leaves nothing.
    CGoSocket holder;
    ASSERT_EQ(0, holder.Listen(0));
    // A taken port makes the start fail; the two checks below show it left neither a manager
    // (E_FAIL) nor a pool behind.
    EXPECT_NE(S_OK, GoInitXmlRpc(vmtest::LocalPort(holder.GetHandle()), 0, "1.0", "9.9", false));
    CGoXmlRpcManager* none = nullptr;
    EXPECT_EQ(E_FAIL, GoGetXmlRpcManager(&none));
    CGoTransactionMgr* pool = nullptr;
    GoGetTransactionMgr(&pool);
    EXPECT_EQ(nullptr, pool);
    holder.CloseSocket();

    // Port -1: no listener.
    ASSERT_EQ(S_OK, GoInitXmlRpc(-1, 0, "1.0", "9.9", false));
    CGoSocket probe;
    EXPECT_NE(0, probe.Connect("127.0.0.1", m_port, vmtest::kSocketWaitMs));
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
}

// A blocking server that offers TLS with the test CA's server certificate.
class BlockingTlsTest : public BlockingTransportTest {
protected:
    void SetUp() override
    {
        BlockingTransportTest::SetUp();
        // The server starts before the certificate is installed; Reinit then makes the encryption
        // manager take the certificate just set.
        ASSERT_TRUE(Serve([](int port) { return GoInitXmlRpc(port, 0, "1.0", "9.9", false); }));
        const vmtest::TestCertificates& c = vmtest::GetTestCertificates();
        ASSERT_EQ(S_OK, GoSSLCertificateManager().InstallSSLCertificateToStore(c.server.Get(), true));
        GoGetTrafficEncryptionManager().SetCertificate(c.server.Get());
        GoGetTrafficEncryptionManager().Reinit();
        ASSERT_EQ(S_OK, GoGetXmlRpcManagerRef(m_server));
        // After this the greeting advertises SSL, which the accept test asserts.
        m_server->SetSSLOptions(true, false);
        m_events = CGoRefPtr<vmtest::NotificationRecorder>::Adopt(new vmtest::NotificationRecorder);
        m_server->SetEventHandler(m_events.Get());
    }
    void TearDown() override
    {
        // The handler is cleared before the server reference is dropped and the server shut down,
        // so the recorder gets no events after the fixture releases it.
        if (m_server) m_server->SetEventHandler(nullptr);
        m_server.Reset();
        GoShutdownXmlRpc();
        // Removes the certificate and resets the encryption manager, so later tests start without
        // TLS set up.
        GoGetTrafficEncryptionManager().SetCertificate(nullptr);
        GoGetTrafficEncryptionManager().Reset();
        BlockingTransportTest::TearDown();
    }

    vmtest::TestRegistryFolder m_folder{"vm-blocking-tls"};
    CGoRefPtr<CGoXmlRpcManager> m_server;
    CGoRefPtr<vmtest::NotificationRecorder> m_events;
};

struct FailedHandshake {
    const char* name;
    std::string sent;  // after the answer, in place of a client hello; empty: the client closes
};

class BlockingTlsAcceptTest : public BlockingTlsTest, public testing::WithParamInterface<FailedHandshake> {};

TEST_P(BlockingTlsAcceptTest, AFailedAcceptDropsTheConnectionAndClosesItsContext)
{
    const FailedHandshake& test = GetParam();
    CGoSocket client;
    ASSERT_EQ(0, client.Connect("127.0.0.1", m_port, vmtest::kSocketWaitMs));
    CGoXmlDocument document;
    ASSERT_EQ(S_OK, GoReadXmlDocument(document, &client, kRawWaitMs, nullptr));
    bool ssl = false;
    // The greeting's SSL flag shows that the server offers TLS before the client asks for it.
    GoXmlReadBool(document.GetBody()->FindChild("XmlRpcServer"), "SSL", &ssl, false);
    ASSERT_TRUE(ssl);
    // The client asks for TLS but then never starts a real handshake.
    SendRaw(client, vmtest::Request(static_cast<DWORD>(-1), "1.0", kGoTrafficMethodTls));
    // The server agrees on TLS before its handshake starts.
    document.Reset();
    ASSERT_EQ(S_OK, GoReadXmlDocument(document, &client, kRawWaitMs, nullptr));
    CGoXmlTag* answer = document.GetBody()->FindChild("ClientConnectionResponse");
    ASSERT_NE(nullptr, answer);
    LONG method = 0;
    GoXmlReadLong(answer, "versionEx", &method, 0);
    EXPECT_EQ(kGoTrafficMethodTls, method);
    DWORD cookie = 0;
    // The cookie of the context made for this connection, used later to look it up on the server.
    GoXmlReadULong(answer, "cookies", &cookie, 0);

    if (test.sent.empty()) {
        // Closing instead of sending a hello ends the connection in the middle of the handshake.
        client.CloseSocket();
    } else {
        SendRaw(client, test.sent);
        // The server drops the connection: the client reads its end.
        char byte = 0;
        int read = 1;
        EXPECT_NE(0, client.Read(&byte, &read, vmtest::kSocketWaitMs));
    }
    // The context made for the connection is closed, never activated.
    EXPECT_TRUE(m_events->WaitFor(2, 3));
    EXPECT_EQ(0, m_events->Count(2, 0));
    CGoXmlRpcClientContext* found = nullptr;
    m_server->GetClientContext(cookie, &found);
    const auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(found);
    // By the time of this check the context may already be removed or may still be closing; either
    // one passes.
    EXPECT_TRUE(!context || context->IsClosing());
}

// Two failures: the client closes at once, or it sends 64 bytes that are not a client hello.
INSTANTIATE_TEST_SUITE_P(Clients, BlockingTlsAcceptTest,
                         testing::Values(FailedHandshake{"ClosesInstead", ""},
                                         FailedHandshake{"SendsNoHello", std::string(64, 'x')}),
                         [](const testing::TestParamInfo<FailedHandshake>& row) { return row.param.name; });

}  // namespace
