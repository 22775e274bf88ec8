// covers CGoSocketEventManager and the reactor's handling of a packet
// without record and of an exception while it posts a handler.
#include "ZiVir/xmlrpc/reactor/GoSocketEventManager.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/xmlrpc/reactor/GoEventHandler.h"
#include "ZiVir/xmlrpc/reactor/GoSocketEventHandler.h"
#include "tests/ZiVir/xmlrpc/TestStreamFixture.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {

using vmtest::RecordingStreamCallBack;
using vmtest::StreamCallBackRecord;
using vmtest::StreamTest;

TEST_F(StreamTest, TheSocketEventManagerPostsAWaitingHandlerWith32AtStop)
{
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    auto stream = NewStream();
    StreamCallBackRecord record;
    auto* handler = new CGoSocketEventHandler(pair[0], stream.Get(),
                                              new RecordingStreamCallBack(record, stream.Get(), m_reactor.Get()));
    handler->SetEventType(kGoFdAccept);
    ASSERT_EQ(S_OK, m_reactor->AddEvent(handler));
    m_reactor->StopSocketEventManager();
    ASSERT_EQ(WAIT_OBJECT_0, record.done->Wait(5000));
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(MakeHResult(0x80070020u), record.result);
    EXPECT_TRUE(m_reactor->IsSocketEventManagerStopping());
    close(pair[0]);
    close(pair[1]);
}

// Asks for the stop on its own thread right after a wait returned, before the
// wake-ups that wait reported are drained: the window in which a stop from
// another thread can arrive while a pass is handled.
class StopAfterWaitManager : public CGoSocketEventManager {
public:
    StopAfterWaitManager() = default;

private:
    void AfterWait() override
    {
        if (!m_asked.exchange(true)) RequestStop();
    }
    std::atomic<bool> m_asked{false};
};

TEST_F(StreamTest, AStopThatArrivesWhileAPassIsHandledEndsTheThread)
{
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    auto manager = CGoRefPtr<StopAfterWaitManager>::Adopt(new StopAfterWaitManager);
    ASSERT_EQ(S_OK, manager->Start());
    auto stream = NewStream();
    StreamCallBackRecord record;
    // A socket with nothing to read: only the registration's wake-up ends
    // the thread's first wait.
    auto* handler = new CGoSocketEventHandler(pair[0], stream.Get(),
                                              new RecordingStreamCallBack(record, stream.Get(), m_reactor.Get()));
    handler->SetEventType(kGoFdAccept);
    ASSERT_EQ(S_OK, manager->AddEvent(handler));

    EXPECT_EQ(WAIT_OBJECT_0, manager->WaitForEnd(30000)) << "the stop was lost";
    manager->Stop();
    ASSERT_EQ(WAIT_OBJECT_0, record.done->Wait(5000));
    EXPECT_EQ(MakeHResult(0x80070020u), record.result);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(StreamTest, AFailedRegistrationIsPostedAtOnceAndAnEventOnce)
{
    vmtest::TestLogCapture log;
    auto stream = NewStream();
    StreamCallBackRecord failed;
    auto* handler =
        new CGoSocketEventHandler(-1, stream.Get(), new RecordingStreamCallBack(failed, stream.Get(), m_reactor.Get()));
    handler->SetEventType(kGoFdConnect);
    EXPECT_EQ(E_FAIL, m_reactor->AddEvent(handler));
    ASSERT_EQ(WAIT_OBJECT_0, failed.done->Wait(5000));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), failed.result);
    EXPECT_NE(std::string::npos, log.Take().find("WSAEventSelect failed (err=6, event=16)"));

    // A socket that is ready is delivered with no error.
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    StreamCallBackRecord ready;
    handler = new CGoSocketEventHandler(pair[0], stream.Get(),
                                        new RecordingStreamCallBack(ready, stream.Get(), m_reactor.Get()));
    handler->SetEventType(kGoFdConnect);
    ASSERT_EQ(S_OK, m_reactor->AddEvent(handler));
    ASSERT_EQ(WAIT_OBJECT_0, ready.done->Wait(5000));
    EXPECT_EQ(S_OK, ready.result);
    m_reactor->StopSocketEventManager();
    EXPECT_EQ(1, ready.calls);
    close(pair[0]);
    close(pair[1]);
}

TEST(GoSocketEventManager, GetEventErrorPicksTheEntryOfTheBit)
{
    WSANETWORKEVENTS events;
    for (int i = 0; i < 10; ++i) events.iErrorCode[i] = 100 + i;
    EXPECT_EQ(100, CGoSocketEventManager::GetEventError(events, 1));
    EXPECT_EQ(104, CGoSocketEventManager::GetEventError(events, 16));
    EXPECT_EQ(109, CGoSocketEventManager::GetEventError(events, 512));
    EXPECT_EQ(-1, CGoSocketEventManager::GetEventError(events, 3));
}

TEST_F(StreamTest, APacketWithoutRecordIsLoggedAndDropped)
{
    vmtest::TestLogCapture log;
    ASSERT_TRUE(m_reactor->PostStatus(0, 7, nullptr));
    // The reactor goes on: a stream still completes.
    auto stream = NewStream();
    StreamCallBackRecord record;
    EXPECT_EQ(E_FAIL, stream->Connect(PipeRecord("none"), 0,
                                      new RecordingStreamCallBack(record, stream.Get(), m_reactor.Get())));
    m_reactor->Stop();
    EXPECT_NE(std::string::npos, log.Take().find("CGoReactor::Work : pEventHandler = NULL"));
}

// The handler whose post threw; the reactor let it go.
std::atomic<CGoEventHandler*> g_thrownAt{nullptr};

void ThrowOnce(CGoEventHandler* handler)
{
    CGoEventHandler* none = nullptr;
    if (g_thrownAt.compare_exchange_strong(none, handler)) throw CGoException(E_ACCESSDENIED, "posting refused");
}

TEST_F(StreamTest, AnExceptionWhileAHandlerIsPostedDoesNotEndTheReactorThread)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("probe", client, server);
    vmtest::TestLogCapture log;
    g_thrownAt = nullptr;
    CGoReactor::SetDispatchProbe(&ThrowOnce);
    char byte = 0;
    StreamCallBackRecord lost;
    ASSERT_EQ(S_OK, server->Read(&byte, 1, nullptr, 5000,
                                 new RecordingStreamCallBack(lost, server.Get(), m_reactor.Get()), nullptr));
    ASSERT_EQ(S_OK, client->Write("a", 1, nullptr, 5000, nullptr, nullptr));

    // The next read still completes through the same reactor thread.
    StreamCallBackRecord next;
    ASSERT_EQ(S_OK, server->Read(&byte, 1, nullptr, 5000,
                                 new RecordingStreamCallBack(next, server.Get(), m_reactor.Get()), nullptr));
    ASSERT_EQ(S_OK, client->Write("b", 1, nullptr, 5000, nullptr, nullptr));
    ASSERT_EQ(WAIT_OBJECT_0, next.done->Wait(10000));
    CGoReactor::SetDispatchProbe(nullptr);
    EXPECT_EQ(S_OK, next.result);
    EXPECT_EQ(1, next.count);
    EXPECT_EQ('b', byte);
    EXPECT_EQ(0, lost.calls);
    EXPECT_NE(std::string::npos, log.Take().find("Exception occured in CGoReactor::Work(): posting refused"));
    // The handler the reactor let go never ends by itself.
    ASSERT_NE(nullptr, g_thrownAt.load());
    g_thrownAt.load()->Drop();
}

}  // namespace
