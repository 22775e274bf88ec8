// covers NOTIFYHEADER and XMLRPCNOTIFYINFO
#include "ZiVir/xmlrpc/context/GoNotifyHeader.h"

#include "ZiVir/xmlrpc/context/GoXmlRpcNotifyInfo.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the child's text, or the marker "<missing>" when there is no such child, so a lost
// element fails the comparison with a readable value instead of dereferencing null.
std::string ChildText(const CGoXmlTag& element, const char* name)
{
    CGoXmlTag* child = element.FindChild(name);
    return child != nullptr ? child->Text().c_str() : "<missing>";
}

// A default header has notifytype -1 and sourceContext 0. The value 0x10001 is written as its
// decimal form 65537. A Notify element with no children reads back as zero in both fields.
TEST(GoNotifyHeader, WritesUnsignedValuesAndReadsMissingOnesAsZero)
{
    NOTIFYHEADER header;
    EXPECT_EQ(-1, header.notifytype);
    EXPECT_EQ(0u, header.sourceContext);
    header.sourceContext = 0x10001;
    CGoXmlTag element("Notify");
    EXPECT_EQ(S_OK, header.WriteXml(&element));
    EXPECT_EQ("-1", ChildText(element, "notifytype"));
    EXPECT_EQ("65537", ChildText(element, "sourceContext"));

    NOTIFYHEADER read;
    // Set to 5 first so the read visibly overwrites it with the written -1.
    read.notifytype = 5;
    EXPECT_EQ(S_OK, read.ReadXml(&element));
    EXPECT_EQ(-1, read.notifytype);
    EXPECT_EQ(0x10001u, read.sourceContext);

    CGoXmlTag empty("Notify");
    EXPECT_EQ(S_OK, read.ReadXml(&empty));
    EXPECT_EQ(0, read.notifytype);
    EXPECT_EQ(0u, read.sourceContext);

    const NOTIFYHEADER copy(header);
    EXPECT_EQ(header.notifytype, copy.notifytype);
    EXPECT_EQ(header.sourceContext, copy.sourceContext);
}

TEST(GoXmlRpcNotifyInfo, HoldsItsContextAndIsNeverSerialised)
{
    auto context = vmtest::TestClientContext::Create();
    {
        XMLRPCNOTIFYINFO none;
        EXPECT_EQ(16, none.notifytype);
        EXPECT_FALSE(none.context);
    }
    {
        // Built with a context, the info holds one reference to it, making the count 2 with the
        // test's, and gives it back when the scope ends. Through its NOTIFYHEADER base neither
        // WriteXml nor ReadXml adds a child or changes the type 16.
        XMLRPCNOTIFYINFO info(context.Get(), 2, 5);
        EXPECT_EQ(16, info.notifytype);
        EXPECT_EQ(2, context->GetRefCount());
        EXPECT_EQ(2, info.state);
        EXPECT_EQ(5, info.code);
        CGoXmlTag element("Notify");
        NOTIFYHEADER& header = info;
        EXPECT_EQ(S_OK, header.WriteXml(&element));
        EXPECT_EQ(S_OK, header.ReadXml(&element));
        EXPECT_EQ(nullptr, element.GetFirstChild());
        EXPECT_EQ(16, info.notifytype);
    }
    EXPECT_EQ(1, context->GetRefCount());
}

}  // namespace
