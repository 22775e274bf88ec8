// covers CGoXmlRpcOutputPacket, CGo_RefContext and CGoBasePacket
#include "ZiVir/xmlrpc/context/GoXmlRpcOutputPacket.h"

#include "ZiVir/xmlrpc/base/GoBasePacket.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/support/TestCallBack.h"
#include "tests/support/TestLiveObjects.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The packet swaps the caller's document out, leaving the caller an empty one. It holds a
// reference on both the owner and the context until it is released.
TEST(GoXmlRpcOutputPacket, TakesTheDocumentAndHoldsContextAndOwner)
{
    auto context = vmtest::TestClientContext::Create();
    vmtest::CallBackRecord ownerRecord;
    auto* owner = new vmtest::TestCallBack(ownerRecord);
    CGoXmlDocument document;
    document.GetBody()->AddChild("XmlRpcResponse");
    const std::string sent = vmtest::XmlBytes(document);

    auto* packet = new CGoXmlRpcOutputPacket(owner, context.Get(), &document, 1500);
    EXPECT_EQ(vmtest::XmlBytes(CGoXmlDocument()),
              vmtest::XmlBytes(document));  // the creator's document is a new empty one
    EXPECT_EQ(sent, vmtest::XmlBytes(packet->GetDocument()));
    EXPECT_EQ(1500, packet->GetTimeout());
    EXPECT_EQ(owner, packet->GetOwner());
    EXPECT_EQ(2, owner->GetRefCount());
    EXPECT_EQ(2, context->GetRefCount());
    EXPECT_EQ(context.Get(), packet->GetContext());
    EXPECT_STREQ("CGoXmlRpcOutputPacket", packet->GetName());

    // Cancel returns 0 the first time and 1 on every later call.
    EXPECT_EQ(0, packet->Cancel());
    EXPECT_EQ(1, packet->Cancel());
    EXPECT_EQ(1, packet->Cancel());
    EXPECT_TRUE(packet->IsCancelled());

    packet->Release();
    EXPECT_EQ(1, owner->GetRefCount());
    EXPECT_EQ(1, context->GetRefCount());
    EXPECT_EQ(0, ownerRecord.calls);  // the packet only held the owner
    // The packet never called the owner, so the test calls it itself to finish it.
    owner->CallBack(S_OK, TRUE);
}

TEST(GoXmlRpcOutputPacket, DeletingThroughAnyBaseFreesTheWholeObject)
{
    vmtest::TestLiveObjects live;
    auto context = vmtest::TestClientContext::Create();
    // Each deleter goes through a different base: deleting as CGo_RefContext, deleting as
    // CGoTransaction, or releasing as CGoRefCounter. Each must free the whole packet and release
    // its context reference.
    const std::function<void(CGoXmlRpcOutputPacket*)> deleters[] = {
        [](CGoXmlRpcOutputPacket* packet) { delete static_cast<CGo_RefContext*>(packet); },
        [](CGoXmlRpcOutputPacket* packet) { delete static_cast<CGoTransaction*>(packet); },
        [](CGoXmlRpcOutputPacket* packet) { static_cast<CGoRefCounter*>(packet)->Release(); },
    };
    // The baseline is taken after the context exists, so each pass has to come back to exactly
    // this count.
    const LONG baseline = live.Live();
    for (const auto& remove : deleters) {
        CGoXmlDocument document;
        remove(new CGoXmlRpcOutputPacket(nullptr, context.Get(), &document, 0));
        EXPECT_EQ(baseline, live.Live());
        EXPECT_EQ(1, context->GetRefCount());
    }
}

TEST(GoXmlRpcOutputPacket, ExecuteHandsThePacketToTheWriterAndEndsThePost)
{
    vmtest::TestLogCapture log;
    auto context = vmtest::TestClientContext::Create();
    for (const bool cancelled : {false, true}) {
        CGoXmlDocument document;
        auto* packet = new CGoXmlRpcOutputPacket(nullptr, context.Get(), &document, 0);
        if (cancelled) packet->Cancel();
        // After Execute takes over this extra reference, the count is 1, the test's own.
        packet->AddRef();  // the post's reference, which Execute takes over
        // A cancelled packet still reaches the context's writer, but with E_FAIL, and the cancel
        // line is logged. Otherwise it reaches the writer with S_OK.
        EXPECT_EQ(cancelled ? E_FAIL : S_OK, packet->Execute());
        EXPECT_EQ(1, packet->GetRefCount());
        const auto writes = context->GetWrites();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(packet, writes.back().packet);
        EXPECT_EQ(cancelled ? E_FAIL : S_OK, writes.back().hr);
        EXPECT_EQ(cancelled,
                  log.Take().find("CGoXmlRpcOutputPacket::Execute() : Packet canceled") != std::string::npos);
        packet->Release();
    }
}

TEST(GoBasePacket, CarriesOneDocument)
{
    CGoXmlDocument received;
    received.GetBody()->AddChild("XmlRpcRequest");
    const std::string bytes = vmtest::XmlBytes(received);
    auto* packet = new CGoBasePacket;
    // Swap moves the received document into the packet, leaving an empty one behind.
    packet->GetDocument().Swap(received);
    EXPECT_EQ(bytes, vmtest::XmlBytes(packet->GetDocument()));
    // Release returns the count that is left, 0 here, because the new packet started with a single
    // reference.
    EXPECT_EQ(0, packet->Release());
}

}  // namespace
