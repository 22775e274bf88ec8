// covers CGoClientContextArray and the manager's operations over it: cookies,
// lookups, releases, counts and snapshots, the asynchronous close
#include "ZiVir/xmlrpc/manager/GoClientContextArray.h"

#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/base/GoTickCount.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/context/GoCB_ReleaseContext.h"
#include "ZiVir/xmlrpc/context/GoNotifySink.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcNotifyInfo.h"
#include "ZiVir/xmlrpc/context/PostCloseContextTransaction.h"
#include "ZiVir/xmlrpc/context/PostReleaseContextTransaction.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/support/TestCallBack.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vmtest::TestClientContext;

CGoRefPtr<CGoXmlRpcManager> NewManager() { return CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager); }

// The smallest owner of an array of a chosen size: its contexts' releases
// come back to the array.
class ArrayOwner : public CGoXmlRpcManagerBase {
public:
    explicit ArrayOwner(std::size_t capacity) : array(capacity) {}
    static CGoRefPtr<ArrayOwner> Create(std::size_t capacity)
    {
        return CGoRefPtr<ArrayOwner>::Adopt(new ArrayOwner(capacity));
    }
    HRESULT NotifyEventHandler(CGoXmlRpcContextBase*, LONG, LONG) override
    {
        ++notifications;
        return S_OK;
    }
    void ReleaseClientContext(CGoXmlRpcClientContext* context) override { array.ReleaseClientContext(context); }
    void CloseClientContext(CGoXmlRpcClientContext*, bool) override {}
    DWORD GetState() const override { return 0; }

    CGoClientContextArray array;
    std::atomic<int> notifications{0};  // a closed context tells its manager once
};

// A context registered in the array; the test holds one reference, the array
// another.
CGoRefPtr<TestClientContext> Add(CGoClientContextArray& array, CGoXmlRpcManagerBase* manager, bool client = true)
{
    auto context = TestClientContext::Create();
    if (array.AddClientContext(manager, client, context.Get()) == nullptr) return {};
    return context;
}

CGoRefPtr<CGoXmlRpcClientContext> Find(CGoClientContextArray& array, DWORD cookie)
{
    CGoXmlRpcClientContext* found = nullptr;
    array.GetClientContext(cookie, &found);
    return CGoRefPtr<CGoXmlRpcClientContext>::Adopt(found);
}

TEST(GoClientContextArray, CookiesNameSlotAndSequence)
{
    auto manager = NewManager();
    CGoClientContextArray& array = manager->GetContextArray();
    auto first = Add(array, manager.Get());
    auto second = Add(array, manager.Get(), false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(0x10001, first->GetCookie());
    EXPECT_EQ(0x20002, second->GetCookie());
    EXPECT_EQ(manager.Get(), first->GetManager());
    EXPECT_TRUE(first->IsClient());
    EXPECT_FALSE(second->IsClient());
    EXPECT_EQ(2, first->GetRefCount());  // the test's and the array's
    CGoDate date;
    first->GetCreationTime(&date, nullptr);
    CGoDate today;
    today.SetToToday();
    EXPECT_TRUE(date == today);

    EXPECT_EQ(first.Get(), Find(array, 0x10001).Get());
    EXPECT_EQ(second.Get(), Find(array, 0x20002).Get());

    // The first release closes the context and drops the array's reference;
    // the slot stays taken until the last reference goes.
    array.ReleaseClientContext(first.Get());
    EXPECT_TRUE(first->IsClosing());
    EXPECT_EQ(1, first->GetRefCount());
    array.ReleaseClientContext(first.Get());  // still referenced: nothing
    EXPECT_EQ(first.Get(), Find(array, 0x10001).Get());
    first.Reset();  // the destructor's release frees the slot
    EXPECT_FALSE(Find(array, 0x10001));

    auto third = Add(array, manager.Get());
    EXPECT_EQ(0x10003, third->GetCookie());  // the freed slot, the next sequence

    struct Case {
        const char* name;
        DWORD cookie;
    } nothing[] = {
        {"cookie 0", 0},
        {"cookie -1", 0xFFFFFFFFu},
        {"an older context of the slot", 0x10001},
        {"a slot beyond the array", 0x30004},
        {"the right slot with another sequence", 0x20003},
    };
    for (const Case& c : nothing) EXPECT_FALSE(Find(array, c.cookie)) << c.name;
    manager->Shutdown(nullptr);
}

TEST(GoClientContextArray, TheSequenceStartsAgainAfter0xFFFD)
{
    auto owner = ArrayOwner::Create(1);
    CGoClientContextArray& array = owner->array;
    for (DWORD sequence = 1; sequence <= 0xFFFD; ++sequence) {
        auto context = Add(array, owner.Get());
        ASSERT_TRUE(context);
        ASSERT_EQ(static_cast<LONG>(0x10000 + sequence), context->GetCookie());
        array.ReleaseClientContext(context.Get());
    }
    auto again = Add(array, owner.Get());
    EXPECT_EQ(0x10001, again->GetCookie());
    array.CloseAll();
}

TEST(GoClientContextArray, AFullArrayRefusesAContextUntilASlotIsFree)
{
    EXPECT_EQ(kGoMaxClientContexts, CGoClientContextArray().GetCapacity());
    EXPECT_EQ(kGoMaxClientContexts, CGoClientContextArray(70000).GetCapacity());

    auto owner = ArrayOwner::Create(2);
    CGoClientContextArray& array = owner->array;
    auto first = Add(array, owner.Get());
    auto second = Add(array, owner.Get());
    ASSERT_TRUE(first && second);
    auto refused = TestClientContext::Create();
    EXPECT_EQ(nullptr, array.AddClientContext(owner.Get(), true, refused.Get()));
    EXPECT_EQ(-1, refused->GetCookie());
    EXPECT_EQ(nullptr, refused->GetManager());
    EXPECT_EQ(1, refused->GetRefCount());
    EXPECT_EQ(nullptr, array.AddClientContext(owner.Get(), true, nullptr));

    array.ReleaseClientContext(second.Get());
    second.Reset();
    auto third = Add(array, owner.Get());
    ASSERT_TRUE(third);
    EXPECT_EQ(0x20003, third->GetCookie());
    array.CloseAll();
}

// A context the array no longer holds is only logged.
TEST(GoClientContextArray, ReleasingAContextItDoesNotHoldOnlyLogs)
{
    vmtest::TestLogCapture log;
    auto owner = ArrayOwner::Create(4);
    CGoClientContextArray& array = owner->array;
    auto held = Add(array, owner.Get());
    auto stranger = TestClientContext::Create();
    stranger->SetCookie(0x10007);  // held's slot, another sequence
    array.ReleaseClientContext(stranger.Get());
    std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("ReleaseClientContext: appropriate context not found (cookie = 65543)"));
    EXPECT_EQ(std::string::npos, text.find("index isn't fit"));
    EXPECT_FALSE(stranger->IsClosing());

    stranger->SetCookie(0x90001);
    array.ReleaseClientContext(stranger.Get());
    text = log.Take();
    EXPECT_NE(std::string::npos,
              text.find("ReleaseClientContext: context (cookie = 589825) index isn't fit client context array bounds"));
    EXPECT_NE(std::string::npos, text.find("appropriate context not found (cookie = 589825)"));
    array.CloseAll();
}

// A context closed on its own (not through a release) is not closed again,
// but the array's reference still goes with its release, or with CloseAll.
TEST(GoClientContextArray, AContextClosedOnItsOwnStillGivesBackTheArraysReference)
{
    auto owner = ArrayOwner::Create(4);
    CGoClientContextArray& array = owner->array;
    auto released = Add(array, owner.Get());
    auto closedAtTheEnd = Add(array, owner.Get());
    released->Close();
    closedAtTheEnd->Close();
    EXPECT_EQ(2, owner->notifications);
    array.ReleaseClientContext(released.Get());
    EXPECT_EQ(1, released->GetRefCount());
    array.CloseAll();
    EXPECT_EQ(1, closedAtTheEnd->GetRefCount());
    EXPECT_EQ(2, owner->notifications);  // neither was closed again
}

// Lookups racing the last release of a context get it alive or not at all.
TEST(GoClientContextArray, LookupsRacingLastReleasesNeverReturnADyingContext)
{
    auto owner = ArrayOwner::Create(1);
    CGoClientContextArray& array = owner->array;
    for (int round = 0; round < 100; ++round) {
        auto context = Add(array, owner.Get());
        ASSERT_TRUE(context);
        const DWORD cookie = static_cast<DWORD>(context->GetCookie());
        array.ReleaseClientContext(context.Get());  // only the test's reference is left
        std::latch start(2);
        std::thread looker([&] {
            start.arrive_and_wait();
            for (;;) {
                CGoXmlRpcClientContext* found = nullptr;
                array.GetClientContext(cookie, &found);
                if (found == nullptr) break;
                EXPECT_GT(found->GetRefCount(), 0);
                EXPECT_EQ(static_cast<LONG>(cookie), found->GetCookie());
                found->Release();
            }
        });
        start.arrive_and_wait();
        context.Reset();
        looker.join();
    }
}

// A context closing for more than ten minutes is logged once, when the next
// context is made.
TEST(GoClientContextArray, ContextsClosingTooLongAreLoggedOnce)
{
    // Static for the captureless source; set here so a repeat starts anew.
    static std::atomic<DWORD> now;
    now = 1000;
    const GoTickCountSource previous = GoSetTickCountSource([] { return now.load(); });
    vmtest::TestLogCapture log;
    auto owner = ArrayOwner::Create(8);
    CGoClientContextArray& array = owner->array;
    auto stale = Add(array, owner.Get());
    array.ReleaseClientContext(stale.Get());  // closing, still referenced
    ASSERT_EQ(1000u, stale->GetClosingTick());

    now = 1000 + kGoStaleClosingContextMs;
    auto second = Add(array, owner.Get());
    EXPECT_EQ(std::string::npos, log.Take().find("is closing"));

    now = 1000 + kGoStaleClosingContextMs + 1;
    auto third = Add(array, owner.Get());
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find(") refCount=1 is closing 600001 ms......"));
    EXPECT_NE(std::string::npos, text.find("Context (0x"));
    auto fourth = Add(array, owner.Get());
    EXPECT_EQ(std::string::npos, log.Take().find("is closing"));

    array.CloseAll();
    GoSetTickCountSource(previous);
}

class InfoSink : public CGoUnknownImpl, public CGoNotifySink, public CGoNotifySinkInfoSource {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const GoInterfaceMapEntry map[] = {
            {&IID_CGoNotifySink, GoInterfaceOffset<CGoNotifySink>(this)},
            {&IID_CGoNotifySinkInfoSource, GoInterfaceOffset<CGoNotifySinkInfoSource>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        return InternalQueryInterface(this, map, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }
    HRESULT Notify(NOTIFYHEADER*) override { return S_OK; }
    HRESULT GetSinkInfo(CGoNotifySinkInfo* info) override
    {
        info->m_text = "sink";
        return S_OK;
    }
};

TEST(GoXmlRpcManager, CountsSnapshotsAndLookupsOverTheContexts)
{
    auto manager = NewManager();
    CGoClientContextArray& array = manager->GetContextArray();
    auto a = Add(array, manager.Get());
    auto b = Add(array, manager.Get(), false);
    auto c = Add(array, manager.Get());
    a->SetActive(true);
    a->SetAddress("\\\\.\\pipe\\one");
    a->SetUserName("anna");
    a->SetPort(1);
    b->SetActive(true);
    b->SetAddress("\\\\.\\pipe\\one");
    c->SetUserName("anna");  // inactive: counts for nothing by name
    CGoRefPtr<InfoSink> sink(new InfoSink);
    DWORD sinkCookie = 0;
    b->RegisterNotifySink(static_cast<CGoNotifySink*>(sink.Get()), &sinkCookie);

    EXPECT_EQ(2, manager->GetActiveCount());
    EXPECT_EQ(1, manager->GetInactiveCount());
    EXPECT_EQ(2, manager->GetActiveCountByAddress("\\\\.\\pipe\\one"));
    EXPECT_EQ(0, manager->GetActiveCountByAddress("\\\\.\\PIPE\\one"));
    int count = -1;
    EXPECT_EQ(S_OK, manager->GetActiveCountByUserName("anna", &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(S_OK, manager->GetActiveCountByUserName("", &count));
    EXPECT_EQ(1, count);  // b: nothing sets a name in practice
    CGoXmlRpcClientContext* found = nullptr;
    EXPECT_EQ(S_OK, manager->FindActiveByUserName("anna", &found));
    EXPECT_EQ(a.Get(), found);
    found->Release();
    EXPECT_EQ(S_OK, manager->FindActiveByUserName("bert", &found));
    EXPECT_EQ(nullptr, found);

    CGoPtrVector<CGoClientContextInfo> infos;
    infos.push_back(new CGoClientContextInfo);  // cleared first
    manager->GetContextInfoList(infos);
    ASSERT_EQ(3u, infos.size());
    EXPECT_EQ(0x10001u, infos[0]->m_cookie);
    EXPECT_TRUE(infos[0]->m_active);
    EXPECT_TRUE(infos[0]->m_client);
    EXPECT_EQ("anna", infos[0]->m_userName);
    EXPECT_EQ("\\\\.\\pipe\\one", infos[0]->m_address);
    EXPECT_EQ(1, infos[0]->m_port);
    EXPECT_EQ(2, infos[0]->m_refCount);
    EXPECT_EQ(-1, infos[0]->m_firstValue.m_number);
    EXPECT_FALSE(infos[1]->m_client);
    EXPECT_EQ(0x30003u, infos[2]->m_cookie);
    EXPECT_FALSE(infos[2]->m_active);

    CGoPtrVector<CGoNotifySinkInfo> sinks;
    manager->GetSinkInfoList(sinks);
    ASSERT_EQ(1u, sinks.size());
    EXPECT_EQ(0x20002u, sinks[0]->m_cookie);
    EXPECT_EQ("sink", sinks[0]->m_text);

    // The default context goes with its release.
    manager->SetDefaultCookie(static_cast<DWORD>(b->GetCookie()));
    EXPECT_EQ(S_OK, manager->GetDefaultClientContext(&found));
    EXPECT_EQ(b.Get(), found);
    found->Release();
    manager->ReleaseClientContext(a.Get());
    EXPECT_EQ(0x20002u, manager->GetDefaultCookie());
    manager->ReleaseClientContext(b.Get());
    EXPECT_EQ(0u, manager->GetDefaultCookie());
    manager->Shutdown(nullptr);
}

TEST(GoXmlRpcManager, ShutdownClosesEveryContextAndTheLastReferenceSetsTheEvent)
{
    auto manager = NewManager();
    auto a = Add(manager->GetContextArray(), manager.Get());
    auto b = Add(manager->GetContextArray(), manager.Get());
    auto event = std::make_shared<CGoKernelEvent>(true, true);
    EXPECT_EQ(S_OK, manager->Shutdown(event));
    EXPECT_FALSE(event->IsSignalled());
    EXPECT_TRUE(a->IsClosing());
    EXPECT_TRUE(b->IsClosing());
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(0, manager->GetActiveCount() + manager->GetInactiveCount());
    EXPECT_FALSE(Add(manager->GetContextArray(), manager.Get()));  // no more contexts

    manager.Reset();  // the contexts still hold it
    EXPECT_FALSE(event->IsSignalled());
    a.Reset();
    b.Reset();
    EXPECT_TRUE(event->IsSignalled());
}

// A manager that counts the releases it is asked for.
class CountingManager : public CGoXmlRpcManager {
public:
    void ReleaseClientContext(CGoXmlRpcClientContext* context) override
    {
        ++releases;
        CGoXmlRpcManager::ReleaseClientContext(context);
    }
    std::atomic<int> releases{0};
};

// One pool worker, so a transaction posted last runs last.
class OneWorkerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(S_OK, GoStartTransactionSubsystem(1, 1, 0)); }
    void TearDown() override { GoStopTransactionSubsystem(); }

    // Returns once everything posted before (with at most that delay) has run.
    static void Drain(int delayMs = 0)
    {
        struct Barrier : CGoTransaction {
            explicit Barrier(std::shared_ptr<CGoKernelEvent> done) : m_done(std::move(done)) {}
            int Execute() override
            {
                m_done->Set();
                Release();
                return 0;
            }
            std::shared_ptr<CGoKernelEvent> m_done;
        };
        auto done = std::make_shared<CGoKernelEvent>(true, false);
        ASSERT_EQ(S_OK, GoPostTransactionDelayed(new Barrier(done), delayMs));
        ASSERT_EQ(WAIT_OBJECT_0, done->Wait(5000));
    }
};

TEST_F(OneWorkerTest, AnAsynchronousClosePostsOneRelease)
{
    auto manager = CGoRefPtr<CountingManager>::Adopt(new CountingManager);
    auto context = Add(manager->GetContextArray(), manager.Get());
    manager->CloseClientContext(context.Get(), true);
    manager->CloseClientContext(context.Get(), true);
    EXPECT_TRUE(context->IsReleasePosted());
    Drain();
    EXPECT_EQ(1, manager->releases);
    EXPECT_TRUE(context->IsClosing());
    EXPECT_EQ(1, context->GetRefCount());  // the array's reference went

    // A closing context is not closed again. A synchronous close leaves a
    // context that told its peer open (the peer ends the connection); one
    // that cannot tell it (this one sends nothing) is released as well.
    manager->CloseClientContext(context.Get(), true);
    auto unconnected = Add(manager->GetContextArray(), manager.Get());
    manager->CloseClientContext(unconnected.Get(), false);
    Drain();
    EXPECT_EQ(2, manager->releases);
    EXPECT_TRUE(unconnected->IsReleasePosted());
    EXPECT_TRUE(unconnected->IsClosing());
    manager->Shutdown(nullptr);
}

TEST_F(OneWorkerTest, AServerContextIsReleasedAtOnceOrAfterTheDelay)
{
    // Long enough that a busy machine cannot let it pass before the check
    // that it has not.
    constexpr int kDelayMs = 2000;
    const int previous = GoSetXmlRpcDelay(kGoDelayRelease, kDelayMs);
    auto manager = CGoRefPtr<CountingManager>::Adopt(new CountingManager);
    struct Case {
        int mode;
        int releases;
    } cases[] = {{0, 1}, {1, 1}, {2, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto context = Add(manager->GetContextArray(), manager.Get(), false);
        manager->releases = 0;
        manager->CloseServerContext(context.Get(), c.mode);
        manager->CloseServerContext(context.Get(), c.mode);
        Drain();
        if (c.mode == 0) {
            EXPECT_EQ(0, manager->releases);  // not before the delay
            Drain(kDelayMs);                  // due after the release
        }
        EXPECT_EQ(c.releases, manager->releases);
        EXPECT_EQ(c.releases == 1, context->IsClosing());
    }
    manager->Shutdown(nullptr);
    GoSetXmlRpcDelay(kGoDelayRelease, previous);
}

// The posted close, the shutdown's release and a callback that ends its
// context all take the context out of service on a worker.
TEST_F(OneWorkerTest, PostedClosesAndReleases)
{
    auto manager = CGoRefPtr<CountingManager>::Adopt(new CountingManager);
    auto closed = Add(manager->GetContextArray(), manager.Get());
    auto shutDown = Add(manager->GetContextArray(), manager.Get());
    auto ended = Add(manager->GetContextArray(), manager.Get());

    ASSERT_EQ(S_OK, GoPostTransaction(new CPostCloseContextTransaction(closed.Get())));
    ASSERT_EQ(S_OK, GoPostTransaction(new CPostShutdownContextTransaction(shutDown.Get())));
    vmtest::CallBackRecord record;
    auto* callback = new CGoCB_ReleaseContext(new vmtest::TestCallBack(record), ended.Get());
    EXPECT_EQ(E_ACCESSDENIED, callback->CallBack(E_ACCESSDENIED, FALSE));
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(E_ACCESSDENIED, record.result);
    Drain();
    Drain();  // the close's release, posted in its turn
    EXPECT_TRUE(closed->IsReleasePosted());
    for (TestClientContext* context : {closed.Get(), shutDown.Get(), ended.Get()}) {
        EXPECT_TRUE(context->IsClosing());
        EXPECT_EQ(1, context->GetRefCount());
    }
    EXPECT_EQ(3, manager->releases);
    manager->Shutdown(nullptr);
}

}  // namespace
