/*
 * Tests the notify sink list as reached through a test client context. Registering a sink hands
 * out a cookie, and querying and unregistering take that cookie back. NotifySinks sends one
 * notification to each registered Sink. Sink records every XMLRPCNOTIFYINFO it gets and answers
 * QueryInterface for the info-source interface only when built with describes true, which decides
 * whether CollectSinkInfo lists it. The list holds a reference to each sink from registration
 * until it is unregistered or the list is destroyed, and the reference counts here show this.
 */
#include "ZiVir/xmlrpc/context/GoNotifySinkList.h"

#include "ZiVir/xmlrpc/context/GoNotifySink.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcNotifyInfo.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/ZiVir/xmlrpc/TestNotASink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A sink that records its notifications; it offers its description only
// when asked to.
class Sink : public CGoUnknownImpl, public CGoNotifySink, public CGoNotifySinkInfoSource {
public:
    explicit Sink(bool describes = false, const char* text = "") : m_describes(describes), m_text(text) {}

    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const GoInterfaceMapEntry all[] = {
            {&IID_CGoNotifySink, GoInterfaceOffset<CGoNotifySink>(this)},
            {&IID_CGoNotifySinkInfoSource, GoInterfaceOffset<CGoNotifySinkInfoSource>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        const GoInterfaceMapEntry notifyOnly[] = {
            {&IID_CGoNotifySink, GoInterfaceOffset<CGoNotifySink>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        // The map is chosen at each query, so a sink built without describes reports no
        // CGoNotifySinkInfoSource and gives no entry to CollectSinkInfo.
        return InternalQueryInterface(this, m_describes ? all : notifyOnly, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }

    HRESULT Notify(NOTIFYHEADER* header) override
    {
        // The cast relies on the list sending only XMLRPCNOTIFYINFO records, as NotifySinks does
        // in these tests.
        auto* info = static_cast<XMLRPCNOTIFYINFO*>(header);
        // The context pointer is stored without a reference, so the records keep no context alive
        // and the count can drop back to 1 after delivery.
        received.push_back({info->notifytype, info->context.Get(), info->state, info->code});
        return S_OK;
    }
    HRESULT GetSinkInfo(CGoNotifySinkInfo* info) override
    {
        // Only the text is filled in here. The m_cookie read by the second test is set outside
        // this method.
        info->m_text = m_text;
        return S_OK;
    }

    struct Received {
        LONG type;
        CGoXmlRpcContextBase* context;
        LONG state;
        LONG code;
    };
    std::vector<Received> received;

private:
    bool m_describes;
    std::string m_text;
};

// Each test gets a new context, so its first registration gets the first cookie again.
class GoNotifySinkListTest : public testing::Test {
protected:
    CGoRefPtr<vmtest::TestClientContext> m_context = vmtest::TestClientContext::Create();
};

TEST_F(GoNotifySinkListTest, CookiesNameTheirRegistrationOnly)
{
    // Objects of the object model start without a reference: the test holds one.
    CGoRefPtr<CGoNotifySink> first(new Sink);
    CGoRefPtr<CGoNotifySink> second(new Sink);
    CGoRefPtr<CGoNotifySink> third(new Sink);
    DWORD firstCookie = 0;
    DWORD secondCookie = 0;
    DWORD thirdCookie = 0;
    ASSERT_EQ(S_OK, m_context->RegisterNotifySink(first.Get(), &firstCookie));
    ASSERT_EQ(S_OK, m_context->RegisterNotifySink(second.Get(), &secondCookie));
    // As these expectations read, the high half of a cookie follows the slot and the low half a
    // running sequence. The first registration is 0x10001 (slot 1, sequence 1) and the second is
    // 0x20002.
    EXPECT_EQ(0x10001u, firstCookie);
    EXPECT_EQ(0x20002u, secondCookie);
    // A null sink is refused and uses up no sequence number, since the next cookie is 0x10003.
    EXPECT_EQ(E_POINTER, m_context->RegisterNotifySink(nullptr, &thirdCookie));

    EXPECT_EQ(S_OK, m_context->UnregisterNotifySink(firstCookie));
    ASSERT_EQ(S_OK, m_context->RegisterNotifySink(third.Get(), &thirdCookie));
    EXPECT_EQ(0x10003u, thirdCookie);  // the freed slot, a new sequence

    void* out = nullptr;
    EXPECT_EQ(S_OK, m_context->QueryNotifySink(thirdCookie, IID_CGoNotifySink, &out));
    EXPECT_EQ(third.Get(), out);
    static_cast<CGoNotifySink*>(out)->Release();

    // The old cookie of the reused slot, an empty slot, and cookies outside
    // the list name nothing and change nothing.
    EXPECT_EQ(S_OK, m_context->UnregisterNotifySink(secondCookie));
    // The list covers the replaced cookie of slot 1, the emptied slot 2, zero, 0xFFFF with a zero
    // high half, slot 3 beyond the two used, and all bits set.
    for (const DWORD stale : {firstCookie, secondCookie, 0u, 0xFFFFu, 0x30001u, 0xFFFFFFFFu}) {
        // out is set non-null before each query, so the next check shows that a failed
        // QueryNotifySink clears it.
        out = &out;
        EXPECT_EQ(E_INVALIDARG, m_context->QueryNotifySink(stale, IID_CGoNotifySink, &out)) << std::hex << stale;
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(E_INVALIDARG, m_context->UnregisterNotifySink(stale)) << std::hex << stale;
    }
    // AddRef then Release reads the count without changing it: 2 is the test's reference plus the
    // list's.
    third->AddRef();
    EXPECT_EQ(2u, third->Release());  // the list still holds the third sink
    EXPECT_EQ(S_OK, m_context->UnregisterNotifySink(thirdCookie));
    first->AddRef();
    EXPECT_EQ(1u, first->Release());  // the list gave its reference back
}

TEST_F(GoNotifySinkListTest, NotifyReachesEverySinkAndCollectAsksThoseThatDescribeThemselves)
{
    // The m_cookie expected below matches this context cookie. It does not match the describing
    // sink's own registration, which as the second one would be 0x20002.
    m_context->SetCookie(0x10001);
    auto* plain = new Sink;
    auto* described = new Sink(true, "watcher");
    auto* other = new vmtest::NotASink;
    DWORD cookie = 0;
    m_context->RegisterNotifySink(static_cast<CGoNotifySink*>(plain), &cookie);
    m_context->RegisterNotifySink(static_cast<CGoNotifySink*>(described), &cookie);
    m_context->RegisterNotifySink(other, &cookie);

    // State 1 and code 0 reach every Sink unchanged, with type 16 and this context as the sender.
    m_context->NotifySinks(1, 0);
    for (Sink* sink : {plain, described}) {
        ASSERT_EQ(1u, sink->received.size());
        EXPECT_EQ(16, sink->received[0].type);
        EXPECT_EQ(m_context.Get(), sink->received[0].context);
        EXPECT_EQ(1, sink->received[0].state);
        EXPECT_EQ(0, sink->received[0].code);
    }
    EXPECT_EQ(1, m_context->GetRefCount());  // the records let go of the context

    CGoPtrVector<CGoNotifySinkInfo> infos;
    m_context->GetNotifySinks().CollectSinkInfo(infos);
    // Only the sink that answers for CGoNotifySinkInfoSource gives an entry. The plain Sink and
    // the other object give none.
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ(0x10001u, infos[0]->m_cookie);
    EXPECT_EQ("watcher", infos[0]->m_text);
    // The sinks die with the context's list (asan sees them otherwise).
}

}  // namespace
