// covers the client stubs' binding by cookie and their answers when unbound.
#include "ZiVir/xmlrpc/client/GoXmlRpcClientInterface.h"

#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/client/GoXmlRpcAsyncClientInterface.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using vmtest::PipeName;

class EchoStub : public CGoXmlRpcClientInterface {
public:
    using CGoXmlRpcClientInterface::CGoXmlRpcClientInterface;
    // The constructors taking a cookie come from the base class; the stub only reports kEchoClass.
    void GetInterfaceId(GUID* iid) override { *iid = vmtest::kEchoClass; }
};

class AsyncEchoStub : public CGoXmlRpcAsyncClientInterface {
public:
    // Binds through Init rather than a constructor.
    void GetInterfaceId(GUID* iid) override { *iid = vmtest::kEchoClass; }
};

// Counts its outcomes.
class CountingCallBack : public AsynchRpcRequestCallBack {
public:
    CountingCallBack(std::atomic<int>& calls, std::atomic<HRESULT>& result, std::atomic<BOOL>& synchronous)
        : m_calls(calls), m_result(result), m_synchronous(synchronous)
    {}
    // Records the call count, the last result and the synchronous flag, then returns what the base
    // CallBack returns. The three fields refer to the test's atomics, so this object must not be
    // called after they are gone.
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override
    {
        ++m_calls;
        m_result = hr;
        m_synchronous = synchronous;
        return AsynchRpcRequestCallBack::CallBack(hr, synchronous);
    }

private:
    std::atomic<int>& m_calls;
    std::atomic<HRESULT>& m_result;
    std::atomic<BOOL>& m_synchronous;
};

// With no manager, the constructor logs its message exactly once, and every call fails with
// XMLRPC_E_NO_CLIENT_CONTEXT. A failing call also clears its out-parameter.
TEST(GoXmlRpcClientInterfaceTest, WithoutManagerEveryCallFailsWithNoContext)
{
    vmtest::TestLogCapture log;
    EchoStub stub(0);
    EXPECT_EQ(1u, vmtest::CountOf(log.Take(),
                                  "CGoXmlRpcClientInterface::CGoXmlRpcClientInterface() XmlRpc Manager is not "
                                  "intialized."));
    CGoXmlDocument request;
    CGoXmlDocument response;
    // The value 1 is never dereferenced; it only shows that the failing call overwrites the
    // out-parameter with null.
    CGoXmlTag* element = reinterpret_cast<CGoXmlTag*>(1);
    EXPECT_EQ(XMLRPC_E_NO_CLIENT_CONTEXT, stub.CreateRequest(&request, "Echo", &element));
    EXPECT_EQ(nullptr, element);
    EXPECT_EQ(XMLRPC_E_NO_CLIENT_CONTEXT, stub.SendXmlRpcRequest(&request, &response, -1));
    element = reinterpret_cast<CGoXmlTag*>(1);
    EXPECT_EQ(XMLRPC_E_NO_CLIENT_CONTEXT, stub.GetResponse(&response, &element));
    EXPECT_EQ(nullptr, element);

    std::atomic<int> calls{0};
    std::atomic<HRESULT> result{S_OK};
    std::atomic<BOOL> synchronous{TRUE};
    // The asynchronous send fails, yet its callback still runs exactly once, with the same error
    // and synchronous set to FALSE.
    EXPECT_EQ(XMLRPC_E_NO_CLIENT_CONTEXT, stub.SendXmlRpcRequest(-1, new CountingCallBack(calls, result, synchronous)));
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(XMLRPC_E_NO_CLIENT_CONTEXT, result.load());
    EXPECT_FALSE(synchronous.load());

    AsyncEchoStub async;
    HRESULT hr = S_OK;
    // Init reports failure through its return value and hr, which is E_FAIL, logged as 0x80004005.
    EXPECT_FALSE(async.Init(0, &hr));
    EXPECT_EQ(E_FAIL, hr);
    EXPECT_NE(std::string::npos,
              log.Take().find("CGoXmlRpcAsyncClientInterface::Init() XmlRpc Manager is not intialized: 0x80004005"));
}

class GoXmlRpcClientInterfaceBindingTest : public vmtest::TransportTest {};

// A stub built with a cookie is bound to that cookie's context and carries an Echo call round
// trip. Cookie 0 binds nothing until a default cookie is set, and then binds that one. A cookie
// naming no open context binds nothing and logs nothing.
TEST_F(GoXmlRpcClientInterfaceBindingTest, CookieBindsItsContextZeroTheDefault)
{
    ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
    const DWORD cookie = Open("agent");
    {
        EchoStub bound(cookie);
        EXPECT_EQ(Context(cookie).Get(), bound.GetContext());
        CGoXmlDocument request;
        CGoXmlDocument response;
        CGoXmlTag* call = nullptr;
        ASSERT_EQ(S_OK, bound.CreateRequest(&request, "Echo", &call));
        GoXmlWriteString(call, "Echo", "through a stub");
        ASSERT_EQ(S_OK, bound.SendXmlRpcRequest(&request, &response, -1));
        CGoXmlTag* answer = nullptr;
        ASSERT_EQ(S_OK, bound.GetResponse(&response, &answer));
        std::string text;
        GoXmlReadString(answer, "Echo", text, "");
        EXPECT_EQ("through a stub", text);
    }

    // No default yet: cookie 0 binds nothing; once set, its context.
    EXPECT_EQ(nullptr, EchoStub(0).GetContext());
    m_manager->SetDefaultCookie(cookie);
    EXPECT_EQ(Context(cookie).Get(), EchoStub(0).GetContext());
    AsyncEchoStub async;
    HRESULT hr = E_FAIL;
    EXPECT_TRUE(async.Init(0, &hr));
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(Context(cookie).Get(), async.GetContext());

    // An unknown cookie binds nothing and says nothing.
    vmtest::TestLogCapture log;
    // The cookie is offset by 0x10000 so that it names no open context.
    EchoStub unknown(cookie + 0x10000);
    EXPECT_EQ(nullptr, unknown.GetContext());
    EXPECT_FALSE(async.Init(cookie + 0x10000, &hr));
    EXPECT_EQ(XMLRPC_E_NO_CLIENT_CONTEXT, hr);
    EXPECT_EQ("", log.Take());
}

}  // namespace
