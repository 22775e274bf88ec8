// covers the notifier: delivery to every sink in order, one at a time, on
// the pool; advising and unadvising.
#include "ZiVir/xmlrpc/manager/GoNotifier.h"

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/context/GoNotifySink.h"
#include "tests/ZiVir/xmlrpc/TestNotASink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Notes the types it receives and whether two deliveries ever overlapped.
class RecordingSink final : public CGoUnknownImpl, public CGoNotifySink {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const GoInterfaceMapEntry map[] = {
            {&IID_CGoNotifySink, GoInterfaceOffset<CGoNotifySink>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        return InternalQueryInterface(this, map, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }
    HRESULT Notify(NOTIFYHEADER* header) override
    {
        if (m_inside.exchange(true)) m_overlapped = true;
        std::this_thread::yield();  // widens the window a second delivery would need
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_types.push_back(header->notifytype);
        }
        m_inside = false;
        m_changed.notify_all();
        return S_OK;
    }

    // The types, once count have come (5 s at most).
    std::vector<LONG> WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, std::chrono::seconds(5), [&] { return m_types.size() >= count; });
        return m_types;
    }
    bool Overlapped() const { return m_overlapped.load(); }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<LONG> m_types;
    std::atomic<bool> m_inside{false};
    std::atomic<bool> m_overlapped{false};
};

NOTIFYHEADER* Header(LONG type)
{
    auto* header = new NOTIFYHEADER;
    header->notifytype = type;
    return header;
}

class GoNotifierTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(S_OK, GoStartTransactionSubsystem(4, 4, 0)); }
    void TearDown() override { GoStopTransactionSubsystem(); }
};

TEST_F(GoNotifierTest, EverySinkGetsEveryNotificationInOrderOneAtATime)
{
    auto first = CGoRefPtr<RecordingSink>::Adopt(new RecordingSink);
    first->AddRef();
    auto second = CGoRefPtr<RecordingSink>::Adopt(new RecordingSink);
    second->AddRef();
    auto notifier = CGoRefPtr<CGoNotifier>::Adopt(new CGoNotifier);
    notifier->Advise(static_cast<CGoNotifySink*>(first.Get()));
    notifier->Advise(static_cast<CGoNotifySink*>(second.Get()));

    // Two threads raise, one after the other: 1, 2, 3.
    notifier->Notify(Header(1));
    std::thread([&] { notifier->Notify(Header(2)); }).join();
    notifier->Notify(Header(3));
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), first->WaitFor(3));
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), second->WaitFor(3));
    EXPECT_FALSE(first->Overlapped());

    // Unadvised, a sink hears no more; unadvising a stranger changes nothing.
    auto stranger = CGoRefPtr<RecordingSink>::Adopt(new RecordingSink);
    stranger->AddRef();
    notifier->Unadvise(static_cast<CGoNotifySink*>(stranger.Get()));
    notifier->Unadvise(static_cast<CGoNotifySink*>(first.Get()));
    notifier->Notify(Header(4));
    EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4}), second->WaitFor(4));
    notifier.Reset();  // waits for a delivery under way
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), first->WaitFor(3));
}

// The references others hold on the object (one AddRef/Release pair).
ULONG HeldBy(CGoUnknown* object)
{
    const ULONG count = object->AddRef();
    object->Release();
    return count - 1;
}

TEST_F(GoNotifierTest, ObjectsWithoutTheSinkInterfaceAreNotAdvised)
{
    auto object = CGoRefPtr<vmtest::NotASink>::Adopt(new vmtest::NotASink);
    object->AddRef();
    auto sink = CGoRefPtr<RecordingSink>::Adopt(new RecordingSink);
    sink->AddRef();
    auto notifier = CGoRefPtr<CGoNotifier>::Adopt(new CGoNotifier);
    const ULONG before = HeldBy(object.Get());
    EXPECT_EQ(S_OK, notifier->Advise(object.Get()));
    EXPECT_EQ(before, HeldBy(object.Get())) << "the notifier keeps no hold on what is no sink";
    EXPECT_EQ(S_OK, notifier->Unadvise(object.Get()));
    EXPECT_EQ(before, HeldBy(object.Get()));

    // Sinks advised beside it still hear everything.
    notifier->Advise(static_cast<CGoNotifySink*>(sink.Get()));
    EXPECT_EQ(S_OK, notifier->Notify(Header(1)));
    EXPECT_EQ((std::vector<LONG>{1}), sink->WaitFor(1));
}

TEST(GoNotifierStoppedPoolTest, QueuedNotificationsAreFreedWithTheNotifier)
{
    // No pool: nothing is delivered, and the notifier still goes, letting
    // go of its sinks (the queued header itself is checked by the leak
    // checker of the sanitizer build).
    auto sink = CGoRefPtr<RecordingSink>::Adopt(new RecordingSink);
    sink->AddRef();
    const ULONG alone = HeldBy(static_cast<CGoNotifySink*>(sink.Get()));
    auto notifier = CGoRefPtr<CGoNotifier>::Adopt(new CGoNotifier);
    notifier->Advise(static_cast<CGoNotifySink*>(sink.Get()));
    EXPECT_EQ(alone + 1, HeldBy(static_cast<CGoNotifySink*>(sink.Get())));
    notifier->Notify(Header(1));
    notifier.Reset();
    EXPECT_EQ(alone, HeldBy(static_cast<CGoNotifySink*>(sink.Get())));
    EXPECT_TRUE(sink->WaitFor(0).empty());
}

}  // namespace
