// covers how a stream context serves its peer's requests (ProcessXmlRpcRequest
// through the read loop and directly, the thread's context cell), what one
// read leaves behind, and what the log never shows
#include "ZiVir/xmlrpc/stream/GoXmlRpcClientContextEx.h"

#include "ZiVir/rtl/component/GoClassFactoryFor.h"
#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcServer.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/support/TestLiveObjects.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using vmtest::ContextTest;

// {5E3A0C61-2B8D-4C0E-9A51-6F0D2C7B1A01}, {5E3A0C61-2B8D-4C0E-9A51-6F0D2C7B1A02}
constexpr GUID kGoodClass = {0x5E3A0C61u, 0x2B8Du, 0x4C0Eu, {0x9Au, 0x51u, 0x6Fu, 0x0Du, 0x2Cu, 0x7Bu, 0x1Au, 0x01u}};
constexpr GUID kFailingClass = {
    0x5E3A0C61u, 0x2B8Du, 0x4C0Eu, {0x9Au, 0x51u, 0x6Fu, 0x0Du, 0x2Cu, 0x7Bu, 0x1Au, 0x02u}};
constexpr GUID kUnknownClass = {
    0x5E3A0C61u, 0x2B8Du, 0x4C0Eu, {0x9Au, 0x51u, 0x6Fu, 0x0Du, 0x2Cu, 0x7Bu, 0x1Au, 0x03u}};

// What the served objects saw.
std::atomic<int> g_calls{0};
std::atomic<DWORD> g_cell{0};

// Answers with the request's method as "Echo"; fails with the code it was
// made with, after writing into the answer (which must then not go out).
template <HRESULT kResult>
class TestServer final : public CGoXmlRpcServerImpl {
public:
    HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument* response) override
    {
        DWORD* cell = nullptr;
        GoGetThreadContextSlot(&cell);
        g_cell = cell != nullptr ? *cell : 0;
        ++g_calls;
        CGoXmlTag* answer = response->GetBody()->FindChild("XmlRpcResponse");
        if (answer != nullptr) {
            GoXmlWriteString(answer, "Echo",
                             kResult == S_OK ? vmtest::ContextTest::Method(*request).c_str() : "partial");
        }
        return kResult;
    }
};

using GoodServer = TestServer<S_OK>;
using FailingServer = TestServer<E_INVALIDARG>;

class ServingTest : public ContextTest {
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        ASSERT_EQ(S_OK, GoInitClassManager());
        const GoClassRegistration classes[] = {
            {&kGoodClass, &CGoClassFactoryFor<GoodServer>::Create},
            {&kFailingClass, &CGoClassFactoryFor<FailingServer>::Create},
            {nullptr, nullptr},
        };
        ASSERT_EQ(S_OK, GoRegisterClasses(classes));
        GoInitThreadContextTable();
        g_calls = 0;
        g_cell = 0;
    }
    void TearDown() override
    {
        ContextTest::TearDown();
        GoUninitThreadContextTable();
        GoShutdownClassManager();
    }

    static DWORD MyCell()
    {
        DWORD* cell = nullptr;
        GoGetThreadContextSlot(&cell);
        return cell != nullptr ? *cell : 12345;
    }
};

TEST_F(ServingTest, AServingContextAnswersByClass)
{
    CGoRefPtr<CGoXmlRpcClientContextEx> client;
    CGoRefPtr<CGoXmlRpcClientContextEx> server;
    OpenPair("serving", client, server);

    struct Case {
        const char* name;
        GUID classId;
        HRESULT status;
        const char* message;  // of the "error" element, or null
        const char* echo;
    } cases[] = {
        {"an unknown class", kUnknownClass, E_FAIL, "Unknown interface.", ""},
        {"a failing class", kFailingClass, E_INVALIDARG, "Error while processing request", ""},
        {"a good class", kGoodClass, S_OK, nullptr, "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGoXmlDocument request;
        CGoXmlDocument response;
        MakeRequest(request, "Hello", c.classId);
        EXPECT_EQ(c.status, client->SendXmlRpcRequest(&request, &response, 5000, nullptr));
        CGoXmlTag* answer = nullptr;
        ASSERT_EQ(S_OK, CGoXmlRpcClientContext::GetResponse(&response, &answer));
        LONG code = 0;
        std::string message;
        EXPECT_EQ(c.message != nullptr, GoXmlReadError(answer, "error", &code, message, nullptr));
        if (c.message != nullptr) {
            EXPECT_EQ(c.status, code);
            EXPECT_EQ(c.message, message);
        }
        EXPECT_EQ(c.echo, Echo(response));
    }
    // The good object ran while its thread's cell named the serving context.
    EXPECT_EQ(static_cast<DWORD>(server->GetCookie()), g_cell.load());
}

TEST_F(ServingTest, ServingDirectlyOneWayAndTwoWay)
{
    CGoRefPtr<CGoXmlRpcClientContextEx> server;
    CGoRefPtr<CGoPipeStream> peer;
    Open("direct", server, peer, false);
    EXPECT_EQ(0u, MyCell());

    // One-way: served, nothing answered; the cell names the context during
    // the call and holds -1 afterwards.
    CGoXmlDocument oneWay;
    MakeRequest(oneWay, "OneWay", kGoodClass);
    GoXmlSetAttrLong(RequestOf(oneWay), "reqID", 5);
    GoXmlSetAttrLong(RequestOf(oneWay), "timeout", 0);
    EXPECT_EQ(S_OK, server->ProcessXmlRpcRequest(&oneWay, RequestOf(oneWay)));
    EXPECT_EQ(1, g_calls);
    EXPECT_EQ(static_cast<DWORD>(server->GetCookie()), g_cell.load());
    EXPECT_EQ(0xFFFFFFFFu, MyCell());
    // A one-way request of an unknown class gives the creation's failure.
    CGoXmlDocument unknown;
    MakeRequest(unknown, "Nobody", kUnknownClass);
    EXPECT_EQ(E_FAIL, server->ProcessXmlRpcRequest(&unknown, RequestOf(unknown)));

    // Not served while the manager is suspended or the context closing.
    CGoXmlDocument twoWay;
    MakeRequest(twoWay, "TwoWay", kGoodClass);
    GoXmlSetAttrLong(RequestOf(twoWay), "reqID", 6);
    GoXmlSetAttrLong(RequestOf(twoWay), "timeout", 5000);
    m_owner->SuspendServer(0);
    EXPECT_EQ(S_OK, server->ProcessXmlRpcRequest(&twoWay, RequestOf(twoWay)));
    m_owner->ResumeServer();
    EXPECT_EQ(1, g_calls);

    // Two-way: the first thing the peer gets is this answer.
    EXPECT_EQ(S_OK, server->ProcessXmlRpcRequest(&twoWay, RequestOf(twoWay)));
    EXPECT_EQ(2, g_calls);
    CGoXmlDocument received;
    PeerRead(peer.Get(), received);
    CGoXmlTag* answer = received.GetBody()->FindChild("XmlRpcResponse");
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(6, Attribute(answer, "reqID"));
    EXPECT_EQ("TwoWay", Echo(received));

    server->SetClosing();
    EXPECT_EQ(S_OK, server->ProcessXmlRpcRequest(&twoWay, RequestOf(twoWay)));
    EXPECT_EQ(2, g_calls);
}

// The root of a single read, in place of the read loop's: it signals once
// the whole chain is over.
TEST_F(ServingTest, AfterOneDocumentIsReadItsContinuationsAreGone)
{
    vmtest::TestLiveObjects live;
    CGoRefPtr<CGoPipeStream> mine;
    CGoRefPtr<CGoPipeStream> peer;
    Connect("chain", mine, peer);
    auto context = NewContext();
    Attach(context.Get(), mine.Get(), false);
    DrainPool();  // what the attach posted is gone before the count
    const LONG before = live.Live();

    vmtest::StreamCallBackRecord read;
    ASSERT_EQ(S_OK,
              context->ReadXmlDocument(new vmtest::RecordingStreamCallBack(read, mine.Get(), m_reactor.Get()), -1));
    // The root, the document read (its continuation and the document it
    // fills), the parse and the fill, with the read's event record, wait
    // for input.
    EXPECT_EQ(before + 6, live.Live());

    context->SetClosing();  // so the read posts no next read
    {
        CGoXmlDocument answer;
        MakeAnswer(answer, 0x70001, "nobody waits");
        PeerWrite(peer.Get(), answer);
    }
    ASSERT_EQ(WAIT_OBJECT_0, read.done->Wait(5000));
    EXPECT_EQ(S_OK, read.result);
    // At most the posted next step, not run yet, and the transaction that
    // signalled, which may still be on its way out.
    EXPECT_LE(live.Live(), before + 2);
    DrainPool();  // the posted next step ends without reading
    EXPECT_EQ(before, live.Live());
}

// With every category of the log on, requests, answers, failures and a
// broken connection leave the text they carried out of it.
TEST_F(ServingTest, APasswordSentAtFullLoggingIsInNoLogLine)
{
    const std::string marker = "Marker-Pa55word-7f3c";
    vmtest::TestLogCapture log;
    for (int category = 0; category < 8; ++category) GoGetLogger()->RegisterCategory(category, "TEST", true);
    SetDefaultXmlRpcTimeout(200);
    GoSetXmlRpcDelay(kGoDelayReconnectCheck, 1);

    CGoRefPtr<CGoXmlRpcClientContextEx> client;
    CGoRefPtr<CGoXmlRpcClientContextEx> server;
    OpenPair("marker", client, server);
    for (const GUID& classId : {kUnknownClass, kFailingClass, kGoodClass}) {
        CGoXmlDocument request;
        CGoXmlDocument response;
        MakeRequest(request, "Login", classId);
        GoXmlWriteString(RequestOf(request), "password", marker.c_str());
        client->SendXmlRpcRequest(&request, &response, 5000, nullptr);
    }
    // A document that is neither request nor answer; once a later request
    // has been answered and the workers are done, the server has dropped it.
    // Then the server goes.
    CGoXmlDocument stray;
    GoXmlWriteString(stray.GetBody()->AddChild("Stray"), "password", marker.c_str());
    ASSERT_EQ(S_OK, client->WriteXmlDocument(&stray, nullptr, -1));
    CGoXmlDocument request;
    CGoXmlDocument response;
    MakeRequest(request, "After", kGoodClass);
    ASSERT_EQ(S_OK, client->SendXmlRpcRequest(&request, &response, 5000, nullptr));
    DrainPool();
    server->SetStream(nullptr);
    ASSERT_TRUE(m_events->WaitFor(2, 4));

    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("Error received from server 0x80004005 - Unknown interface."));
    EXPECT_NE(std::string::npos, text.find("ClientContext::ReadFromStream: XmlRpcResponse is not here......."));
    EXPECT_NE(std::string::npos, text.find("ERROR READING FROM STREAM"));
    EXPECT_NE(std::string::npos, text.find("ConnectionIsBroken: <C>"));
    EXPECT_EQ(std::string::npos, text.find(marker));
}

}  // namespace
