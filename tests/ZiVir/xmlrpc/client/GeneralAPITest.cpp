// covers the general API client and the client proxy object against a
// server in the same process that answers the general API.
#include "ZiVir/xmlrpc/client/GeneralAPI.h"

#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/client/GoXmlRpcClientProxyObject.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using vmtest::GeneralApiCalls;
using vmtest::PipeName;

// {5E8B0C3A-1B9F-4C6E-8A27-3D4F5A6B7C8D}
constexpr GUID kRemoteClass = {0x5E8B0C3Au, 0x1B9Fu, 0x4C6Eu, {0x8Au, 0x27u, 0x3Du, 0x4Fu, 0x5Au, 0x6Bu, 0x7Cu, 0x8Du}};

class RemoteProxy : public CGoXmlRpcClientProxyObject {
public:
    // Every RemoteProxy reports the same fixed class id, kRemoteClass.
    void GetClassId(GUID* classId) override { *classId = kRemoteClass; }
};

// Returns a copy of the server's recorded method names, taken under the log's lock because server
// threads append to it.
std::vector<std::string> Methods()
{
    GeneralApiCalls& calls = GeneralApiCalls::Get();
    std::lock_guard<std::mutex> guard(calls.lock);
    return calls.methods;
}

// Returns the object handles recorded with each call. The tests compare them index by index with
// Methods.
std::vector<DWORD> Objects()
{
    GeneralApiCalls& calls = GeneralApiCalls::Get();
    std::lock_guard<std::mutex> guard(calls.lock);
    return calls.objects;
}

class GeneralAPITest : public vmtest::TransportTest {
protected:
    // Listens on the "agent" pipe, opens a client context to it and keeps its cookie. The call log
    // is cleared last, so only calls made by the test itself are compared.
    void SetUp() override
    {
        TransportTest::SetUp();
        ASSERT_EQ(S_OK, GoListenPipe(PipeName("agent")));
        m_cookie = Open("agent");
        GeneralApiCalls::Get().Clear();
    }

    DWORD m_cookie = 0;
};

// Init with handle 0 makes the proxy request a new object, and the server answers with 7. Each
// call then names 7 in its "object" attribute, and the proxy's end deletes 7. The recorded handles
// are therefore 0, 7, 7.
TEST_F(GeneralAPITest, ProxyCreatesCallsAndDeletesItsObject)
{
    {
        RemoteProxy proxy;
        ASSERT_EQ(S_OK, proxy.Init(0, m_cookie));
        EXPECT_EQ(7u, proxy.GetObjectHandle());
        CGoXmlDocument request;
        CGoXmlDocument response;
        CGoXmlTag* parameters = nullptr;
        ASSERT_EQ(S_OK, proxy.BeginCall(&request, "Work", &parameters));
        ASSERT_NE(nullptr, parameters);
        DWORD object = 0;
        // Reads the handle the call carries; it stays 0 if the attribute is missing.
        GoXmlGetAttrULong(parameters, "object", &object, 0);
        EXPECT_EQ(7u, object);
        CGoXmlTag* answer = nullptr;
        EXPECT_EQ(S_OK, proxy.EndCall(&request, &response, &answer, -1));
        EXPECT_NE(nullptr, answer);
        // A bound proxy keeps its object.
        EXPECT_EQ(S_OK, proxy.Init(0, m_cookie));
    }
    EXPECT_EQ((std::vector<std::string>{"CreateInstance", "CallObjectMethod Work", "DeleteObject"}), Methods());
    EXPECT_EQ((std::vector<DWORD>{0, 7, 7}), Objects());
}

// Init with handle 9 adopts that object and sends no request. A later Init keeps the object but
// takes the new cookie. Only the DeleteObject of 9 is recorded, sent through m_cookie, which the
// last Init restored.
TEST_F(GeneralAPITest, ProxyAdoptsAGivenObjectWithoutRequest)
{
    {
        RemoteProxy proxy;
        EXPECT_EQ(S_OK, proxy.Init(9, m_cookie));
        EXPECT_EQ(9u, proxy.GetObjectHandle());
        EXPECT_EQ(S_OK, proxy.Init(0, 0x7FFF0001));  // keeps the object, takes the cookie
        EXPECT_EQ(0x7FFF0001u, proxy.GetCookie());
        EXPECT_EQ(S_OK, proxy.Init(0, m_cookie));
    }
    EXPECT_EQ((std::vector<std::string>{"DeleteObject"}), Methods());
    EXPECT_EQ((std::vector<DWORD>{9}), Objects());

    RemoteProxy unbound;
    // A proxy whose cookie names no context fails with XMLRPC_E_NO_CLIENT_CONTEXT and keeps handle
    // 0.
    EXPECT_EQ(XMLRPC_E_NO_CLIENT_CONTEXT, unbound.Init(0, 0x7FFF0001));
    EXPECT_EQ(0u, unbound.GetObjectHandle());
}

// The server answers count + 2 GUIDs with Data1 values 1, 2, 3 and so on, but only count of them
// are written. For count 3 the array's Data1 values are 1, 2, 3, 0, 0, 0, 0, 0; the zeros stay
// from the array's initialization.
TEST_F(GeneralAPITest, GoCreateGuidWritesAtMostTheCountAsked)
{
    for (int count : {3, 5}) {
        std::array<GUID, 8> guids{};
        ASSERT_EQ(S_OK, CGeneralAPI(m_cookie).GoCreateGuid(guids.data(), count));
        // The server answered count + 2; only count were written.
        for (int i = 0; i < static_cast<int>(guids.size()); ++i) {
            EXPECT_EQ(i < count ? static_cast<DWORD>(i + 1) : 0u, guids[static_cast<size_t>(i)].Data1) << count;
        }
    }
}

TEST_F(GeneralAPITest, OtherMethods)
{
    CGeneralAPI api(m_cookie);
    bool result = false;
    EXPECT_EQ(S_OK, api.CheckServerInterface(kRemoteClass, &result));
    EXPECT_TRUE(result);
    EXPECT_EQ(S_OK, api.SetCurrentLanguage(1031));
    EXPECT_EQ(S_OK, api.CloseClientContext(0));
    // Waits until the server has recorded CloseClientContext before the log is read.
    ASSERT_TRUE(GeneralApiCalls::Get().WaitForClose());
    EXPECT_EQ((std::vector<std::string>{"CheckServerInterface", "SetCurrentLanguage", "CloseClientContext"}),
              Methods());

    // With a cookie that names no context, CheckServerInterface and CreateInstance fail and reset
    // their outputs to false and 0. DeleteObject and SetCurrentLanguage still return S_OK.
    CGeneralAPI unbound(0x7FFF0001);
    result = true;
    EXPECT_EQ(XMLRPC_E_NO_CLIENT_CONTEXT, unbound.CheckServerInterface(kRemoteClass, &result));
    EXPECT_FALSE(result);
    EXPECT_EQ(S_OK, unbound.DeleteObject(7));
    EXPECT_EQ(S_OK, unbound.SetCurrentLanguage(1031));
    DWORD object = 5;
    EXPECT_EQ(XMLRPC_E_NO_CLIENT_CONTEXT, unbound.CreateInstance(kRemoteClass, &object));
    EXPECT_EQ(0u, object);
}

}  // namespace
