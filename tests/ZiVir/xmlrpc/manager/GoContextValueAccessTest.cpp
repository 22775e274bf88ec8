// covers what code serving a request learns of its connection: the caller
// identity, the current context and the context's values.
#include "ZiVir/xmlrpc/manager/GoContextValueAccess.h"

#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "ZiVir/xmlrpc/manager/GoCurrentClientContext.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using vmtest::PipeName;

// {2C7D9E41-6A3B-4F58-9B0C-1D2E3F405162}
constexpr GUID kIdentityClass = {
    0x2C7D9E41u, 0x6A3Bu, 0x4F58u, {0x9Bu, 0x0Cu, 0x1Du, 0x2Eu, 0x3Fu, 0x40u, 0x51u, 0x62u}};

// Answers with what the serving thread learns: its caller identity, the
// current context's cookie, and the value stored under key 5.
class IdentityServer final : public CGoXmlRpcServerImpl {
public:
    // Runs on the serving thread, so the identity, current context and value it reads all belong
    // to the connection serving this request.
    HRESULT ProcessRequest(CGoXmlDocument*, CGoXmlDocument* response) override
    {
        CGoXmlTag* answer = nullptr;
        CGoXmlRpcClientContext::GetResponse(response, &answer);
        std::ostringstream identity;
        GoWriteCallerIdentity(identity);
        GoXmlWriteString(answer, "Identity", identity.str().c_str());
        const CGoCurrentClientContext current;
        GoXmlWriteULong(answer, "Cookie",
                        current.Get() != nullptr ? static_cast<DWORD>(current.Get()->GetCookie()) : 0);
        // Cookie 0 addresses the serving thread's own context. The client later reads the same
        // value back by the server context's cookie.
        GoSetContextInt(5, 55, 0);
        LONG value = 0;
        // A default of -1 makes a failed read show up as -1 instead of 55.
        GoGetContextInt(5, &value, -1, 0);
        GoXmlWriteLong(answer, "Value", value);
        return S_OK;
    }
};

// {7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}
constexpr GUID kWideClass = {0x7A1B2C3Du, 0x4E5Fu, 0x4061u, {0x82u, 0x73u, 0x94u, 0xA5u, 0xB6u, 0xC7u, 0xD8u, 0xE9u}};

// Answers with a wide text.
class WideServer final : public CGoXmlRpcServerImpl {
public:
    HRESULT ProcessRequest(CGoXmlDocument*, CGoXmlDocument* response) override
    {
        CGoXmlTag* answer = nullptr;
        CGoXmlRpcClientContext::GetResponse(response, &answer);
        // The CharSet attribute on this tag depends on whether the peer announced Unicode, as the
        // wide-text test checks.
        GoXmlWriteWString(answer, "Wide", L"wide");
        return S_OK;
    }
};

// The thread context table is set up before the transport and torn down after it, so it outlives
// every serving thread. Both server classes are registered, and the server listens on the "agent"
// pipe.
class GoContextValueAccessTest : public vmtest::TransportTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, GoInitThreadContextTable());
        TransportTest::SetUp();
        // Static, so the table stays valid after SetUp returns; a pair of nulls ends it.
        static const GoClassRegistration classes[] = {
            {&kIdentityClass, &CGoClassFactoryFor<IdentityServer>::Create},
            {&kWideClass, &CGoClassFactoryFor<WideServer>::Create},
            {nullptr, nullptr},
        };
        ASSERT_EQ(S_OK, GoRegisterClasses(classes));
        ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    }
    void TearDown() override
    {
        TransportTest::TearDown();
        GoUninitThreadContextTable();
    }
};

TEST_F(GoContextValueAccessTest, ServingThreadKnowsItsConnection)
{
    const auto client = Context(Open("agent"));
    ASSERT_TRUE(client);
    CGoXmlDocument request;
    CGoXmlDocument response;
    CGoXmlTag* call = nullptr;
    CGoXmlRpcClientContext::CreateRequest(&request, kIdentityClass, "Who", &call);
    ASSERT_EQ(S_OK, client->SendXmlRpcRequest(&request, &response, -1, nullptr));
    CGoXmlTag* answer = nullptr;
    ASSERT_EQ(S_OK, CGoXmlRpcClientContext::GetResponse(&response, &answer));
    std::string identity;
    GoXmlReadString(answer, "Identity", identity, "");
    // The user is SYSTEM, and the remote part is the pipe name followed by ":1".
    EXPECT_EQ("(USER:SYSTEM)(REMOTE:" + PipeName("agent") + ":1)", identity);
    DWORD cookie = 0;
    GoXmlReadULong(answer, "Cookie", &cookie, 0);
    // The cookie seen by the server equals the client's peer cookie, which is the server-side
    // context's cookie.
    EXPECT_EQ(static_cast<DWORD>(client->GetPeerCookie()), cookie);
    LONG value = 0;
    GoXmlReadLong(answer, "Value", &value, 0);
    EXPECT_EQ(55, value);

    // The server's context keeps the value; by cookie it is read from here.
    value = 0;
    // The test thread has no context of its own, so it must name the server context by cookie.
    EXPECT_EQ(S_OK, GoGetContextInt(5, &value, -1, cookie));
    EXPECT_EQ(55, value);
    std::string text;
    // Key 5 holds a number, so the string read still returns S_OK but yields the default "none".
    EXPECT_EQ(S_OK, GoGetContextString(5, text, "none", cookie));  // a number, not a text
    EXPECT_EQ("none", text);
    EXPECT_EQ(S_OK, GoSetContextString(6, "six", cookie));
    EXPECT_EQ(S_OK, GoGetContextString(6, text, "none", cookie));
    EXPECT_EQ("six", text);
}

TEST_F(GoContextValueAccessTest, WideTextGoesNarrowToAPeerWithoutUnicode)
{
    for (const bool unicode : {true, false}) {
        vmtest::RawPipeClient client("agent");
        CGoXmlDocument document;
        // The first document is the server's offer; the request that follows answers it, and the
        // next read takes its response.
        ASSERT_TRUE(client.Read(&document));
        client.Send(vmtest::Request(static_cast<DWORD>(-1), "1.0", 0, unicode));
        ASSERT_TRUE(client.Read(&document));
        CGoXmlDocument request;
        CGoXmlTag* call = nullptr;
        CGoXmlRpcClientContext::CreateRequest(&request, kWideClass, "Wide", &call);
        // The request goes out as raw bytes, so reqID and timeout are set by hand.
        GoXmlSetAttrLong(call, "reqID", 1);
        GoXmlSetAttrLong(call, "timeout", 5000);
        client.Send(vmtest::XmlBytes(request));
        CGoXmlDocument answer;
        ASSERT_TRUE(client.Read(&answer));
        CGoXmlTag* response = nullptr;
        ASSERT_EQ(S_OK, CGoXmlRpcClientContext::GetResponse(&answer, &response));
        CGoXmlTag* wide = response->FindChild("Wide");
        ASSERT_NE(nullptr, wide);
        // The wide text arrives as "wide" either way; only the CharSet attribute differs with the
        // Unicode flag.
        EXPECT_EQ(unicode, wide->FindAttribute("CharSet") != nullptr);
        std::wstring text;
        GoXmlReadWString(response, "Wide", text, L"");
        EXPECT_EQ(L"wide", text);
    }
}

TEST_F(GoContextValueAccessTest, ThreadWithoutContextGetsTheDefaults)
{
    // On a thread without a context, every accessor returns S_OK with its default: REMOTE:LOCAL,
    // -1 and 0 for the current values, the given default 9, a count of 0 and a null current
    // context.
    std::ostringstream identity;
    GoWriteCallerIdentity(identity);
    EXPECT_EQ("(USER:SYSTEM)(REMOTE:LOCAL)", identity.str());
    LONG value = 0;
    EXPECT_EQ(S_OK, GoGetCurrentContextValueA(&value));
    EXPECT_EQ(-1, value);
    EXPECT_EQ(0, GoGetCurrentContextValueB());
    EXPECT_EQ(S_OK, GoGetContextInt(5, &value, 9, 0));
    EXPECT_EQ(9, value);
    int count = 3;
    EXPECT_EQ(S_OK, GoGetActiveCountOfCurrentAddress(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, CGoCurrentClientContext().Get());
}

}  // namespace
