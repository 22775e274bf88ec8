// covers the client half of the connection greeting against a raw peer that
// plays canned server documents: the request's bytes, the outcomes of the
// server's greeting and answer, the cookie check and the traffic method;
// and that the transport's stop first writes what an open context queued.
#include "ZiVir/xmlrpc/stream/GoCB_ClientStreamConnect.h"

#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/stream/GoXmlRpcClientContextEx.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using vmtest::PipeRecord;
using vmtest::RawPipePeer;
using vmtest::XmlBytes;

// Fixes the date and time the greeting takes, so they are the same on every run.
void FixedClock(CGoDate* date, CGoTime* time)
{
    date->SetDate(2026, 3, 14);
    time->SetTime(15, 9, 26);
}

// Builds the greeting a server sends first; the version argument lets a case play a server of
// another version.
std::string ServerGreeting(const char* version = "1.0")
{
    CGoXmlDocument document;
    CGoXmlTag* server = document.GetBody()->AddChild("XmlRpcServer");
    GoXmlWriteString(server, "Greeting", "Quillmere XmlRpc Server");
    GoXmlWriteString(server, "HostName", "agent-host");
    GoXmlWriteString(server, "Version", version);
    GoXmlWriteString(server, "ProductVersion", "5.7.801.0");
    GoXmlWriteBool(server, "UnicodeSupport", true);
    // Lists the traffic methods the server offers, under VersionsEx.
    GoGetTrafficEncryptionManager().WriteMethodList(server, "VersionsEx");
    return XmlBytes(document);
}

// A refusal as a suspended server sends it: an error with the given code, plus a state value under
// Body.
std::string Refusal(LONG code, DWORD state)
{
    CGoXmlDocument document;
    GoXmlWriteError(document.GetBody(), "error", code, "Server in suspended state", 0);
    GoXmlWriteULong(document.GetBody(), "state", state);
    return XmlBytes(document);
}

// The answer to the client's request: the cookie the server assigns, and the traffic method it
// chose as versionEx.
std::string Answer(DWORD cookie, LONG method)
{
    CGoXmlDocument document;
    CGoXmlTag* answer = document.GetBody()->AddChild("ClientConnectionResponse");
    GoXmlWriteULong(answer, "cookies", cookie);
    GoXmlWriteLong(answer, "versionEx", method);
    return XmlBytes(document);
}

std::string ErrorAnswer(LONG code)
{
    CGoXmlDocument document;
    GoXmlWriteError(document.GetBody(), "error", code, "refused", 0);
    return XmlBytes(document);
}

// An answer with neither a ClientConnectionResponse nor an error.
std::string EmptyAnswer() { return XmlBytes(CGoXmlDocument()); }

class GoClientGreetingTest : public vmtest::TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        // GoSetGreetingClock returns the clock it replaces, and TearDown puts that clock back.
        m_clock = GoSetGreetingClock(&FixedClock);
        m_events = CGoRefPtr<vmtest::NotificationRecorder>::Adopt(new vmtest::NotificationRecorder);
        // The recorder takes the manager's notifications so that tests can count and await context
        // events.
        m_manager->SetEventHandler(m_events.Get());
    }
    void TearDown() override
    {
        GoSetGreetingClock(m_clock);
        TransportTest::TearDown();
    }

    // A context of the manager (not opened), with the check-version flag of
    // the record.
    CGoRefPtr<CGoXmlRpcClientContextEx> NewContext()
    {
        CGoXmlRpcClientContext* made = nullptr;
        EXPECT_EQ(S_OK, m_manager->CreateClientContext(&made, true, nullptr));
        // Adopt takes over the reference CreateClientContext returned; the cast relies on the
        // manager making contexts of the derived class.
        return CGoRefPtr<CGoXmlRpcClientContextEx>::Adopt(static_cast<CGoXmlRpcClientContextEx*>(made));
    }

    // Stops the transport (unless stopped) and starts it again.
    void RestartTransport()
    {
        if (m_manager) {
            // The test's manager reference is dropped before shutdown, and a new one is taken
            // after the restart.
            m_manager.Reset();
            GoShutdownXmlRpc();
        }
        ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
        ASSERT_EQ(S_OK, GoGetXmlRpcManagerRef(m_manager));
    }

    GoGreetingClock m_clock = nullptr;
    CGoRefPtr<vmtest::NotificationRecorder> m_events;
};

TEST_F(GoClientGreetingTest, RequestBytesAreTheStoredOnes)
{
    RawPipePeer peer("golden");
    // The peer plays the greeting, then the answer, and records each document the client writes.
    peer.Play({ServerGreeting(), Answer(0x10001, 0)});
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, m_manager->OpenClientContext(PipeRecord("golden"), &cookie, nullptr, nullptr));
    peer.Stop();
    // During the greeting the client writes one document: its request.
    ASSERT_EQ(1u, peer.Received().size());

    std::ifstream stored(VM_TEST_DATA_DIR "/xmlrpc/ClientConnectionRequest.xml", std::ios::binary);
    ASSERT_TRUE(stored);
    std::ostringstream text;
    text << stored.rdbuf();
    std::string expected = text.str();
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
    // The host name is the machine's.
    expected.replace(expected.find("@HOST@"), 6, m_manager->GetHostName());
    EXPECT_EQ(expected, peer.Received()[0]);
}

struct GreetingCase {
    const char* name;
    std::string greeting;
    std::string answer;  // empty: the peer never gets to answer
    bool checkVersion;
    HRESULT expected;
    const char* logged;  // a log line the outcome shows, or null
};

class GoClientGreetingOutcomeTest : public GoClientGreetingTest, public testing::WithParamInterface<GreetingCase> {};

TEST_P(GoClientGreetingOutcomeTest, EndsAsTheServerAnswers)
{
    const GreetingCase& test = GetParam();
    vmtest::TestLogCapture log;
    RawPipePeer peer("outcome");
    peer.Play({test.greeting, test.answer});
    CGoConnectionInfo record = PipeRecord("outcome");
    // m_CheckVersion decides whether a version mismatch fails the open.
    record.m_CheckVersion = test.checkVersion;
    DWORD cookie = 0;
    EXPECT_EQ(test.expected, m_manager->OpenClientContext(record, &cookie, nullptr, nullptr));
    if (test.logged != nullptr) {
        EXPECT_NE(std::string::npos, log.Take().find(test.logged));
    }
    if (test.expected == S_OK) {
        // A cookie other than -1 shows that the open assigned one.
        EXPECT_NE(static_cast<DWORD>(-1), cookie);
        EXPECT_EQ(1, m_manager->GetActiveCount());
    } else {
        // The context that did not open is closed.
        EXPECT_EQ(static_cast<DWORD>(-1), cookie);
        EXPECT_TRUE(m_events->WaitFor(2, 5));
    }
    peer.Stop();
}

// Traced: a refusal whose code is 0 counts as no error, so the greeting goes on. An answer error
// without a code, an answer without ClientConnectionResponse and an unknown method 9 all end as
// E_FAIL.
INSTANTIATE_TEST_SUITE_P(
    Answers, GoClientGreetingOutcomeTest,
    testing::Values(
        GreetingCase{"OtherVersion", ServerGreeting("2.0"), "", true, XMLRPC_E_INCOMPATIBLE_VERSION,
                     "Incompatible server version. Server version '2.0' Client version '1.0'."},
        GreetingCase{"OtherVersionUnchecked", ServerGreeting("2.0"), Answer(0x10001, 0), false, S_OK, nullptr},
        GreetingCase{"SuspendedServer", Refusal(MakeHResult(0x8000000Au), 0x00050001), "", true,
                     MakeHResult(0x8000000Au),
                     "XmlRpc connection error: 0x8000000A Server in suspended state, server state = 0x50001"},
        GreetingCase{"EmptyFirstErrorGoesOn", Refusal(0, 0), Answer(0x10001, 0), true, S_OK, nullptr},
        GreetingCase{"AnswerError", ServerGreeting(), ErrorAnswer(MakeHResult(0x80070005u)), true,
                     MakeHResult(0x80070005u), nullptr},
        GreetingCase{"AnswerErrorWithoutCode", ServerGreeting(), ErrorAnswer(0), true, E_FAIL, nullptr},
        GreetingCase{"AnswerWithoutElement", ServerGreeting(), EmptyAnswer(), true, E_FAIL, nullptr},
        GreetingCase{"AnswerWithUnknownMethod", ServerGreeting(), Answer(0x10001, 9), true, E_FAIL, nullptr}),
    [](const testing::TestParamInfo<GreetingCase>& row) { return row.param.name; });

TEST_F(GoClientGreetingTest, KnownCookieKeepsTheContextAnotherClosesIt)
{
    {
        RawPipePeer peer("cookie");
        peer.Play({ServerGreeting(), Answer(0x30003, 0)});
        const auto context = NewContext();
        // The cookie set before opening is the one the server's answer is checked against.
        context->SetPeerCookie(0x30003);
        EXPECT_EQ(S_OK, context->OpenContext(PipeRecord("cookie"), nullptr));
        EXPECT_TRUE(context->IsActive());
        EXPECT_EQ(0x30003, context->GetPeerCookie());
        EXPECT_EQ(0, m_events->Count(1, 0));
        peer.Stop();
    }
    RawPipePeer peer("cookie2");
    peer.Play({ServerGreeting(), Answer(0x40004, 0)});
    const auto context = NewContext();
    context->SetPeerCookie(0x30003);
    // An answer with a different cookie fails the open with E_FAIL, yet the context keeps the
    // cookie it had.
    EXPECT_EQ(E_FAIL, context->OpenContext(PipeRecord("cookie2"), nullptr));
    EXPECT_TRUE(m_events->WaitFor(1, 0));
    EXPECT_TRUE(m_events->WaitFor(2, 5));  // closed by the posted close
    EXPECT_TRUE(context->IsClosing());
    EXPECT_EQ(0x30003, context->GetPeerCookie());
    peer.Stop();
}

TEST_F(GoClientGreetingTest, StopWritesTheQueuedCloseBeforeClosing)
{
    RawPipePeer peer("stop");
    peer.Play({ServerGreeting(), Answer(0x10001, 0)});
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, m_manager->OpenClientContext(PipeRecord("stop"), &cookie, nullptr, nullptr));
    // Closing by cookie queues a CloseClientContext request on the open connection.
    m_manager->CloseClientContextByCookie(cookie);
    m_manager.Reset();
    vmtest::TestLogCapture log;
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("XmlRpc stopped."));
    // No Timeout line appears because the queued request was written before the stop rather than
    // left waiting.
    EXPECT_EQ(std::string::npos, text.find("Timeout."));
    peer.Finish();
    RestartTransport();
    // After the restart the peer has read to the end, and what follows the greeting holds the
    // close request with state 0.
    EXPECT_NE(std::string::npos, peer.Rest().find("method=\"CloseClientContext\"")) << peer.Rest();
    EXPECT_NE(std::string::npos, peer.Rest().find("<state>0</state>")) << peer.Rest();
}

struct MethodCase {
    const char* name;
    LONG method;
    bool framed;
};

class GoClientGreetingMethodTest : public GoClientGreetingTest, public testing::WithParamInterface<MethodCase> {};

TEST_P(GoClientGreetingMethodTest, AnsweredMethodCarriesTheLaterDocuments)
{
    const MethodCase& test = GetParam();
    vmtest::TestLogCapture log;
    RawPipePeer peer("method");
    peer.Play({ServerGreeting(), Answer(0x10001, test.method)});
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, m_manager->OpenClientContext(PipeRecord("method"), &cookie, nullptr, nullptr));
    // The log names the traffic method that the answer chose.
    EXPECT_NE(std::string::npos, log.Take().find("Traffic encryption set " + std::to_string(test.method)));
    // The peer writes nothing after its two documents, so the echo call fails with E_FAIL.
    EXPECT_EQ("hr " + std::to_string(E_FAIL), CallEcho(Context(cookie).Get(), "after the greeting", 200));
    // The client's stop ends the connection: the peer has all it sent.
    RestartTransport();
    peer.Finish();
    // Unframed, the request's text travels as it is; method 3 compresses it.
    EXPECT_EQ(!test.framed, peer.Rest().find("after the greeting") != std::string::npos) << peer.Rest();
    // With either method, the request reached the peer.
    EXPECT_FALSE(peer.Rest().empty());
}

// Method 0 sends documents unframed, and method 3 frames them.
INSTANTIATE_TEST_SUITE_P(Methods, GoClientGreetingMethodTest,
                         testing::Values(MethodCase{"None", 0, false}, MethodCase{"Zip", 3, true}),
                         [](const testing::TestParamInfo<MethodCase>& row) { return row.param.name; });

}  // namespace
