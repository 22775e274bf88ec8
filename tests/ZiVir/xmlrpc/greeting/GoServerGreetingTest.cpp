// covers the server half of the connection greeting against a raw client:
// the refusal of a suspended server, requests refused without an answer,
// and who may take a context over by its cookie.
#include "ZiVir/xmlrpc/stream/GoCB_SetupClientConnection.h"

#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "platform/NamedPipe.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

using vmtest::PipeName;
using vmtest::RawPipeClient;

using vmtest::Request;

// The cookie of the server's answer, or 0 without answer.
DWORD Greet(RawPipeClient& client, DWORD cookie)
{
    // The server writes its greeting first; it is read and then overwritten by the answer.
    CGoXmlDocument document;
    EXPECT_TRUE(client.Read(&document));
    // Version 1.0 and method 0 are ones the server accepts, so only the cookie varies between
    // calls.
    client.Send(Request(cookie, "1.0", 0));
    if (!client.Read(&document)) return 0;
    DWORD answered = 0;
    // Without a ClientConnectionResponse the read leaves the default 0.
    GoXmlReadULong(document.GetBody()->FindChild("ClientConnectionResponse"), "cookies", &answered, 0);
    return answered;
}

class GoServerGreetingTest : public vmtest::TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        // Every client in these tests connects to this pipe.
        ASSERT_EQ(S_OK, GoListenPipe(PipeName("server")));
    }
};

TEST_F(GoServerGreetingTest, GreetsWithItsOwnData)
{
    RawPipeClient client("server");
    ASSERT_TRUE(client.Connected());
    CGoXmlDocument greeting;
    ASSERT_TRUE(client.Read(&greeting));
    CGoXmlTag* server = greeting.GetBody()->FindChild("XmlRpcServer");
    ASSERT_NE(nullptr, server);
    std::string text;
    GoXmlReadString(server, "Greeting", text, "");
    EXPECT_EQ("Quillmere XmlRpc Server", text);
    GoXmlReadString(server, "Version", text, "");
    EXPECT_EQ("1.0", text);
    std::vector<LONG> methods;
    CGoTrafficEncryptionManager::ReadMethodList(server, "VersionsEx", methods);
    // On a pipe, the server offers methods 1, 2 and 3.
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), methods);
    EXPECT_EQ(nullptr, server->FindChild("SSL"));  // not on a pipe
}

TEST_F(GoServerGreetingTest, SuspendedServerWritesTheRefusalAndReadsNothing)
{
    vmtest::TestLogCapture log;
    // The server is suspended before the client connects, so the refusal is the first document the
    // client reads.
    GoSuspendXmlRpcServer(5);
    RawPipeClient client("server");
    CGoXmlDocument refusal;
    ASSERT_TRUE(client.Read(&refusal));
    LONG code = 0;
    std::string message;
    DWORD cookies = 7;
    // The refusal's error carries the suspended code and its message.
    ASSERT_TRUE(GoXmlReadError(refusal.GetBody(), "error", &code, message, &cookies));
    EXPECT_EQ(MakeHResult(0x8000000Au), code);
    EXPECT_EQ("Server in suspended state", message);
    DWORD state = 0;
    GoXmlReadULong(refusal.GetBody(), "state", &state, 0);
    EXPECT_EQ(0x00050001u, state);
    // Nothing more: the connection is dropped without reading a request.
    CGoXmlDocument more;
    EXPECT_FALSE(client.Read(&more));
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("CGoXmlRpcManagerEx::SetupClientConnection() : refuse connection (state = "
                                           "XMLRPC_SUSPENDED)"));
    EXPECT_EQ(0, m_manager->GetActiveCount());
    // Resuming returns the server to its normal state for the tests that follow.
    GoResumeXmlRpcServer();
}

struct RefusedRequest {
    const char* name;
    const char* version;
    LONG method;
    const char* logged;
};

class GoServerGreetingRefusalTest : public GoServerGreetingTest, public testing::WithParamInterface<RefusedRequest> {};

TEST_P(GoServerGreetingRefusalTest, DropsTheConnectionUnanswered)
{
    const RefusedRequest& test = GetParam();
    vmtest::TestLogCapture log;
    RawPipeClient client("server");
    CGoXmlDocument document;
    ASSERT_TRUE(client.Read(&document));
    // A cookie of -1 asks for a new context, so only the version or the method makes the server
    // refuse.
    client.Send(Request(static_cast<DWORD>(-1), test.version, test.method));
    EXPECT_FALSE(client.Read(&document));
    // The refusal is logged exactly once.
    EXPECT_EQ(1u, vmtest::CountOf(log.Take(), test.logged));
    EXPECT_EQ(0, m_manager->GetActiveCount());
}

INSTANTIATE_TEST_SUITE_P(Requests, GoServerGreetingRefusalTest,
                         testing::Values(RefusedRequest{"OtherVersion", "2.0", 0,
                                                        "SetupClientConnection_Read: XmlRpc version is incompatable."},
                                         RefusedRequest{"UnknownMethod", "1.0", 9,
                                                        "Can't set traffic encryption ( 9 )"}),
                         [](const testing::TestParamInfo<RefusedRequest>& row) { return row.param.name; });

TEST_F(GoServerGreetingTest, ACookieIsTakenOverOnlyByThePeerThatOpenedIt)
{
    DWORD cookie = 0;
    {
        RawPipeClient first("server");
        // A cookie of -1 asks for a new context, and the answer carries that context's cookie.
        cookie = Greet(first, static_cast<DWORD>(-1));
        ASSERT_NE(0u, cookie);
    }
    // The same user again: the context and its cookie are kept.
    {
        vmtest::TestLogCapture log;
        RawPipeClient again("server");
        // The same process presents the cookie again and gets it back.
        EXPECT_EQ(cookie, Greet(again, cookie));
        EXPECT_NE(std::string::npos, log.Take().find("SetupClientConnection : Reconnect"));
    }
    // A context another user opened: presenting its cookie makes a new one.
    const auto context = Context(cookie);
    ASSERT_TRUE(context);
    // Gives the context another peer identity, so the next client no longer matches the one that
    // opened it.
    context->SetPeerIdentity("uid 4242");
    RawPipeClient stranger("server");
    const DWORD answered = Greet(stranger, cookie);
    EXPECT_NE(0u, answered);
    // The stranger gets a new cookie, and the original context keeps its identity.
    EXPECT_NE(cookie, answered);
    EXPECT_EQ("uid 4242", context->GetPeerIdentity());
}

}  // namespace
