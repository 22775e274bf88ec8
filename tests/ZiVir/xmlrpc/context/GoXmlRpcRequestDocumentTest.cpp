// covers the request and response documents: CreateRequest, the stamp of
// RegisterRequest, CreateResponse, GetResponse and the stamped time-out
#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcTimeout.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcOutputPacket.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/support/CountingGuid.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GoXmlRpcRequestDocument, StampedRequestGoldenBytes)
{
    // Each test makes its own context and so its own request table, which is why the first stamped
    // reqID is 1.
    auto context = vmtest::TestClientContext::Create();
    CGoXmlDocument request;
    CGoXmlTag* call = nullptr;
    // CreateRequest adds an XmlRpcRequest element under Body, with the GUID and method name as
    // attributes. It returns that element through the last argument so the caller can write the
    // parameters into it.
    ASSERT_EQ(S_OK, CGoXmlRpcClientContext::CreateRequest(&request, vmtest::CountingGuid(), "Login", &call));
    ASSERT_NE(nullptr, call);
    GoXmlWriteString(call, "user", "alice");

    CGoXmlDocument response;
    CGoXmlRpcPendingRequest* slot = nullptr;
    CGoXmlRpcRequestTable& table = context->GetRequestTable();
    // Registering moves the request's content into the slot's output packet and stamps the element
    // with reqID and the timeout, here the value GoStampedXmlRpcTimeout makes of the default,
    // which comes out as 10000.
    ASSERT_EQ(S_OK, table.RegisterRequest(context.Get(), &slot, &request, &response, nullptr,
                                          GoStampedXmlRpcTimeout(kGoXmlRpcDefaultTimeout)));
    EXPECT_EQ(vmtest::XmlBytes(CGoXmlDocument()), vmtest::XmlBytes(request));  // the packet took the request
    // The golden bytes show the attribute order: iid and method from CreateRequest, then the
    // stamped reqID and timeout, with the written parameter as the only child.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?><Xml><Header></Header><Body><XmlRpcRequest "
        "iid=\"{03020100-0504-0706-0809-0A0B0C0D0E0F}\" "
        "method=\"Login\" reqID=\"1\" timeout=\"10000\"><user>alice</user></XmlRpcRequest></Body></Xml>",
        vmtest::XmlBytes(slot->GetOutputPacket()->GetDocument()));
    // The sender's release drops its use of the slot.
    table.ReleaseRequest(slot);
}

TEST(GoXmlRpcRequestDocument, ASecondRequestElementIsAddedButOnlyTheFirstIsStamped)
{
    auto context = vmtest::TestClientContext::Create();
    CGoXmlDocument request;
    CGoXmlTag* first = nullptr;
    CGoXmlTag* second = nullptr;
    // Both calls write into the same document, so the second only appends another XmlRpcRequest
    // under Body.
    CGoXmlRpcClientContext::CreateRequest(&request, vmtest::CountingGuid(), "One", &first);
    CGoXmlRpcClientContext::CreateRequest(&request, vmtest::CountingGuid(), "Two", &second);
    ASSERT_NE(first, second);
    CGoXmlRpcPendingRequest* slot = nullptr;
    CGoXmlRpcRequestTable& table = context->GetRequestTable();
    // A null response and a 0 timeout stamp timeout="0". Only the first XmlRpcRequest gets reqID
    // and timeout; the second keeps just the attributes CreateRequest gave it.
    ASSERT_EQ(S_OK, table.RegisterRequest(context.Get(), &slot, &request, nullptr, nullptr, 0));
    EXPECT_EQ(
        "<?xml version=\"1.0\"?><Xml><Header></Header><Body>"
        "<XmlRpcRequest iid=\"{03020100-0504-0706-0809-0A0B0C0D0E0F}\" method=\"One\" reqID=\"1\" timeout=\"0\">"
        "</XmlRpcRequest>"
        "<XmlRpcRequest iid=\"{03020100-0504-0706-0809-0A0B0C0D0E0F}\" method=\"Two\"></XmlRpcRequest></Body></Xml>",
        vmtest::XmlBytes(slot->GetOutputPacket()->GetDocument()));
    table.ReleaseRequest(slot);

    // Without Body there is nowhere to put the request.
    CGoXmlDocument bodiless;
    // Clear leaves the document without a Body element.
    bodiless.Clear();
    // Seeded with a real element so the check below proves that CreateRequest wrote null rather
    // than leaving the argument untouched.
    CGoXmlTag* none = first;
    // CreateRequest still reports S_OK here; only the null element tells the caller that nothing
    // was added.
    EXPECT_EQ(S_OK, CGoXmlRpcClientContext::CreateRequest(&bodiless, vmtest::CountingGuid(), "Three", &none));
    EXPECT_EQ(nullptr, none);
}

TEST(GoXmlRpcRequestDocument, AnswerWithErrorGoldenBytes)
{
    CGoXmlDocument answer;
    CGoXmlTag* response = nullptr;
    // CreateResponse makes an XmlRpcResponse under Body with reqID 0x10002 and returns it so the
    // error can be written into it.
    ASSERT_EQ(S_OK, CGoXmlRpcClientContext::CreateResponse(0x10002, &answer, &response));
    // E_ACCESSDENIED is 0x80070005, which as a signed LONG prints as -2147024891 in the code
    // element; the final 0 becomes the cookies element.
    GoXmlWriteError(response, "error", E_ACCESSDENIED, "Access denied", 0);
    // A second CreateResponse finds the element and sets the id again.
    CGoXmlTag* again = nullptr;
    ASSERT_EQ(S_OK, CGoXmlRpcClientContext::CreateResponse(7, &answer, &again));
    EXPECT_EQ(response, again);
    // Only reqID="7" remains, so the second call replaced the attribute rather than adding a
    // second one.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?><Xml><Header></Header><Body><XmlRpcResponse reqID=\"7\"><error><code>-2147024891"
        "</code><message>Access denied</message><cookies>0</cookies></error></XmlRpcResponse></Body></Xml>",
        vmtest::XmlBytes(answer));
}

TEST(GoXmlRpcRequestDocument, GetResponseNeedsTheResponseElement)
{
    CGoXmlDocument document;
    // Any non-null value will do here; the test only checks that a failed GetResponse sets the out
    // pointer to null.
    CGoXmlTag* element = reinterpret_cast<CGoXmlTag*>(&document);  // must be cleared
    EXPECT_EQ(XMLRPC_E_NO_RESPONSE, CGoXmlRpcClientContext::GetResponse(&document, &element));
    EXPECT_EQ(nullptr, element);
    // Pins XMLRPC_E_NO_RESPONSE to 0x80600005, so any change to its numeric value fails here.
    EXPECT_EQ(static_cast<HRESULT>(0x80600005u), XMLRPC_E_NO_RESPONSE);

    // GetResponse needs only an XmlRpcResponse element under Body, even an empty one.
    document.GetBody()->AddChild("XmlRpcResponse");
    EXPECT_EQ(S_OK, CGoXmlRpcClientContext::GetResponse(&document, &element));
    ASSERT_NE(nullptr, element);
    EXPECT_EQ(nullptr, element->GetFirstChild());
}

TEST(GoXmlRpcTimeout, CallersTimeOutAsStampedAndWaited)
{
    // The setter returns the previous default, which is restored at the end so that later tests
    // see the default they started with.
    const int previous = SetDefaultXmlRpcTimeout(2500);
    struct Case {
        int caller;
        int stamped;    // blocking generation
        int stampedEx;  // stream generation
        DWORD wait;
    };
    // Traced for -1: both stampings replace it with the default of 2500, which is then waited as
    // is. For -2, GoStampedXmlRpcTimeout keeps -2 while the Ex form gives -1, and both lead to an
    // INFINITE wait.
    const Case cases[] = {
        {-1, 2500, 2500, 2500},  // the default
        {-2, -2, -1, INFINITE},  // no limit: as given, or -1 from the stream generation
        {0, 0, 0, 0},            // one-way
        {700, 700, 700, 700},    //
        {-7, -7, -7, INFINITE},  // any other negative value waits without limit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stamped, GoStampedXmlRpcTimeout(c.caller)) << c.caller;
        EXPECT_EQ(c.stampedEx, GoStampedXmlRpcTimeoutEx(c.caller)) << c.caller;
        // For every case, the wait is the same whichever of the two stampings produced the value.
        EXPECT_EQ(c.wait, GoXmlRpcWaitTime(GoStampedXmlRpcTimeout(c.caller))) << c.caller;
        EXPECT_EQ(c.wait, GoXmlRpcWaitTime(GoStampedXmlRpcTimeoutEx(c.caller))) << c.caller;
    }
    SetDefaultXmlRpcTimeout(previous);
}

}  // namespace
