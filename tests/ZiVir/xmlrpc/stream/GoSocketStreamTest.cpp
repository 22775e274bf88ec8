// covers CGoSocketStream: connects finished by the socket event manager,
// listening and accepting, a close from another thread during a connect,
// before or during an accept or the watch for a peer, and documents between
// it and a blocking socket.
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/stream/GoCB_ManagerStreamListen.h"
#include "ZiVir/xmlrpc/stream/GoSocketStream.h"
#include "ZiVir/xmlrpc/stream/GoStreamXmlDocument.h"
#include "tests/ZiVir/xmlrpc/TestSocketPair.h"
#include "tests/ZiVir/xmlrpc/TestStreamFixture.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vmtest::kSocketWaitMs;
using vmtest::RecordingStreamCallBack;
using vmtest::StreamCallBackRecord;
using vmtest::StreamTest;

CGoConnectionInfo SocketRecord(const char* address, int port)
{
    CGoConnectionInfo record;
    record.m_Address = address;
    record.m_Port = port;
    record.m_StreamType = kGoStreamTypeSocket;
    record.m_Backlog = 5;
    return record;
}

// A port nobody listens on.
int ClosedPort()
{
    CGoSocket probe;
    EXPECT_EQ(0, probe.Listen(0));
    return vmtest::LocalPort(probe.GetHandle());
}

// A loopback listener that never accepts, its queue full with one waiting
// connection: the SYN of a connect to it is dropped, so that connect stays
// under way until its own side ends it.
class FullListener {
public:
    FullListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
        EXPECT_EQ(0, ::listen(m_fd, 0));
        m_port = vmtest::LocalPort(m_fd);
        EXPECT_EQ(0, m_waiting.Connect("127.0.0.1", m_port, kSocketWaitMs));
        // Full once that connection is in the queue (a listener's unacked
        // count is its queue's length).
        tcp_info info{};
        socklen_t length = sizeof info;
        while (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_unacked == 0) {
            std::this_thread::yield();
        }
    }
    ~FullListener() { ::close(m_fd); }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    int Port() const { return m_port; }

private:
    const int m_fd;
    int m_port = 0;
    CGoSocket m_waiting;
};

class SocketStreamTest : public StreamTest {
protected:
    CGoRefPtr<CGoSocketStream> NewSocketStream()
    {
        return CGoRefPtr<CGoSocketStream>::Adopt(new CGoSocketStream(m_owner.Get()));
    }
};

TEST_F(SocketStreamTest, AConnectCompletesThroughTheEventManagerAndCarriesDocuments)
{
    CGoSocket listener;
    ASSERT_EQ(0, listener.Listen(0));
    const CGoRefPtr<CGoSocketStream> client = NewSocketStream();
    StreamCallBackRecord connected;
    ASSERT_EQ(S_OK, client->Connect(SocketRecord("localhost", vmtest::LocalPort(listener.GetHandle())), 0,
                                    new RecordingStreamCallBack(connected, client.Get(), m_reactor.Get())));
    ASSERT_EQ(WAIT_OBJECT_0, connected.done->Wait(kSocketWaitMs));
    EXPECT_EQ(S_OK, connected.result.load());
    EXPECT_EQ(FALSE, connected.synchronous.load());
    EXPECT_EQ(1, connected.calls.load());
    EXPECT_EQ("127.0.0.1", client->GetConnectionInfo().m_Address);  // the name's dotted form

    CGoSocket* server = nullptr;
    ASSERT_EQ(0, listener.Accept(&server, kSocketWaitMs));
    std::unique_ptr<CGoSocket> owned(server);
    CGoXmlDocument sent;
    sent.GetBody()->AddChild("Data")->Text().Assign(std::string(3000, 'z').c_str());
    ASSERT_EQ(S_OK, GoWriteXmlDocument(sent, client.Get(), kSocketWaitMs, nullptr, nullptr));
    CGoXmlDocument received;
    ASSERT_EQ(S_OK, GoReadXmlDocument(received, server, 5000, nullptr));
    EXPECT_EQ(vmtest::XmlBytes(sent), vmtest::XmlBytes(received));

    ASSERT_EQ(S_OK, GoWriteXmlDocument(sent, server, 5000, nullptr));
    CGoXmlDocument back;
    ASSERT_EQ(S_OK, GoReadXmlDocument(back, client.Get(), kSocketWaitMs, nullptr, nullptr));
    EXPECT_EQ(vmtest::XmlBytes(sent), vmtest::XmlBytes(back));
}

TEST_F(SocketStreamTest, AConnectToAClosedPortIsRefusedWith8007274D)
{
    const int port = ClosedPort();
    const CGoRefPtr<CGoSocketStream> waiting = NewSocketStream();
    EXPECT_EQ(HRESULT_FROM_WIN32(WSAECONNREFUSED), waiting->Connect(SocketRecord("127.0.0.1", port), 5000, nullptr));

    const CGoRefPtr<CGoSocketStream> called = NewSocketStream();
    StreamCallBackRecord connected;
    called->Connect(SocketRecord("127.0.0.1", port), 0,
                    new RecordingStreamCallBack(connected, called.Get(), m_reactor.Get()));
    ASSERT_EQ(WAIT_OBJECT_0, connected.done->Wait(kSocketWaitMs));
    EXPECT_EQ(MakeHResult(0x8007274Du), connected.result.load());
    EXPECT_EQ(1, connected.calls.load());
}

// A close while a connect is set up, or once it is under way and watched:
// the connect ends at once, and its callback hears 995, as for the closed
// socket's other operations (a close that simply closed the socket took it
// off the watch, and the callback never ran).
TEST_F(SocketStreamTest, ACloseEndsAConnectThroughItsCallback)
{
    const FullListener listener;
    for (const bool underWay : {true, false}) {
        SCOPED_TRACE(underWay ? "under way" : "being set up");
        const CGoRefPtr<CGoSocketStream> client = NewSocketStream();
        StreamCallBackRecord connected;
        auto* callback = new RecordingStreamCallBack(connected, client.Get(), m_reactor.Get());
        if (underWay) {
            ASSERT_EQ(S_OK, client->Connect(SocketRecord("127.0.0.1", listener.Port()), 0, callback));
            client->Close();
        } else {
            vmtest::AcceptHold hold;
            std::thread connector([&] { client->Connect(SocketRecord("127.0.0.1", listener.Port()), 0, callback); });
            EXPECT_EQ(WAIT_OBJECT_0, hold.entered.Wait(kSocketWaitMs));
            client->Close();
            hold.released.Set();
            connector.join();
        }
        ASSERT_EQ(WAIT_OBJECT_0, connected.done->Wait(kSocketWaitMs));
        EXPECT_EQ(1, connected.calls.load());
        EXPECT_EQ(MakeHResult(0x800703E3u), connected.result.load());
        EXPECT_EQ(FALSE, connected.synchronous.load());
    }
}

TEST_F(SocketStreamTest, AFailedResolutionIsAFailureCodeAndRunsTheCallbackAtOnce)
{
    vmtest::TestLogCapture log;
    const CGoRefPtr<CGoSocketStream> client = NewSocketStream();
    StreamCallBackRecord connected;
    const HRESULT hr = client->Connect(SocketRecord("no-such-host.invalid", 1), 0,
                                       new RecordingStreamCallBack(connected, client.Get(), m_reactor.Get()));
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(hr == HRESULT_FROM_WIN32(WSAHOST_NOT_FOUND) || hr == HRESULT_FROM_WIN32(WSATRY_AGAIN) ||
                hr == HRESULT_FROM_WIN32(WSANO_RECOVERY))
        << std::hex << hr;
    ASSERT_EQ(WAIT_OBJECT_0, connected.done->Wait(kSocketWaitMs));
    EXPECT_EQ(hr, connected.result.load());
    EXPECT_EQ(TRUE, connected.synchronous.load());
    EXPECT_NE(std::string::npos, log.Take().find("Can't resolve 'no-such-host.invalid' name."));
}

TEST_F(SocketStreamTest, AListeningStreamHandsOutEachPeerAsANewStream)
{
    const CGoRefPtr<CGoSocketStream> listening = NewSocketStream();
    StreamCallBackRecord waiting;
    ASSERT_EQ(S_OK, listening->Listen(SocketRecord("", 0),
                                      new RecordingStreamCallBack(waiting, listening.Get(), m_reactor.Get())));
    CGoSocket client;
    ASSERT_EQ(0, client.Connect("127.0.0.1", vmtest::LocalPort(listening->GetHandle()), kSocketWaitMs));
    ASSERT_EQ(WAIT_OBJECT_0, waiting.done->Wait(kSocketWaitMs));
    EXPECT_EQ(S_OK, waiting.result.load());

    CGoStream* accepted = nullptr;
    ASSERT_EQ(S_OK, listening->Accept(&accepted, false));
    ASSERT_NE(nullptr, accepted);
    const auto server = CGoRefPtr<CGoStream>::Adopt(accepted);
    EXPECT_NE(listening.Get(), accepted);
    EXPECT_EQ("127.0.0.1", server->GetConnectionInfo().m_Address);
    EXPECT_EQ(vmtest::LocalPort(client.GetHandle()), server->GetConnectionInfo().m_Port);

    CGoXmlDocument sent;
    sent.GetBody()->AddChild("Hello");
    ASSERT_EQ(S_OK, GoWriteXmlDocument(sent, &client, 5000, nullptr));
    CGoXmlDocument received;
    ASSERT_EQ(S_OK, GoReadXmlDocument(received, server.Get(), kSocketWaitMs, nullptr, nullptr));
    EXPECT_EQ(vmtest::XmlBytes(sent), vmtest::XmlBytes(received));
}

// A manager's shutdown closes its listening stream while a pool worker may
// be accepting on it. The flag orders the two calls without ordering their
// memory (relaxed), so the ThreadSanitizer run reports an accept that reads
// the socket without the lock the close wrote it under.
TEST_F(SocketStreamTest, AnAcceptAfterACloseOnAnotherThreadHandsOutNothing)
{
    const CGoRefPtr<CGoSocketStream> listening = NewSocketStream();
    ASSERT_EQ(S_OK, listening->Listen(SocketRecord("", 0), nullptr));
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        listening->Close();
        closed.store(true, std::memory_order_relaxed);
    });
    while (!closed.load(std::memory_order_relaxed)) std::this_thread::yield();
    CGoStream* accepted = nullptr;
    EXPECT_EQ(S_OK, listening->Accept(&accepted, false));
    closer.join();
    EXPECT_EQ(nullptr, accepted);
    EXPECT_EQ(-1, listening->GetHandle());
}

// A close while another thread accepts: the listening socket's number must
// not go to another descriptor before the accept returned, or the accept
// takes a connection of whatever holds the number then (here another
// listener, which gets the lowest free numbers).
TEST_F(SocketStreamTest, ACloseDuringAnAcceptKeepsItsDescriptorUntilTheAcceptReturned)
{
    vmtest::TestLogCapture log;
    const CGoRefPtr<CGoSocketStream> listening = NewSocketStream();
    ASSERT_EQ(S_OK, listening->Listen(SocketRecord("", 0), nullptr));
    const int number = listening->GetHandle();
    const ino_t socketNode = vmtest::SocketAt(number);
    CGoStream* accepted = nullptr;
    HRESULT result = S_FALSE;
    std::vector<std::unique_ptr<CGoSocket>> others;
    CGoSocket client;
    {
        vmtest::AcceptHold hold;
        std::thread acceptor([&] { result = listening->Accept(&accepted, false); });
        EXPECT_EQ(WAIT_OBJECT_0, hold.entered.Wait(kSocketWaitMs));
        listening->Close();
        EXPECT_EQ(-1, listening->GetHandle());
        others = vmtest::ListenersUpTo(number);
        EXPECT_EQ(0, client.Connect("127.0.0.1", vmtest::LocalPort(others.back()->GetHandle()), kSocketWaitMs));
        hold.released.Set();
        acceptor.join();
    }
    const auto taken = CGoRefPtr<CGoStream>::Adopt(accepted);
    EXPECT_EQ(S_OK, result);
    ASSERT_EQ(nullptr, taken.Get());
    EXPECT_NE(number, others.back()->GetHandle());
    // The other listener's client waits for it, and the closed socket is gone.
    CGoSocket* server = nullptr;
    EXPECT_EQ(0, others.back()->Accept(&server, kSocketWaitMs));
    delete server;
    EXPECT_NE(socketNode, vmtest::SocketAt(number));
}

// A close while the watch for the next peer is being set up: the socket
// event manager watches the listening socket and reads its error by its
// number, so the number must not go to another descriptor before the watch
// ended, or the manager watches whatever holds it then (here another
// listener). The close wakes the watch, which then lets the socket go.
TEST_F(SocketStreamTest, ACloseWhileTheWatchForAPeerStartsKeepsItsDescriptorUntilTheWatchEnded)
{
    const CGoRefPtr<CGoSocketStream> listening = NewSocketStream();
    StreamCallBackRecord waiting;
    HRESULT listened = S_FALSE;
    int number = -1;
    ino_t socketNode = 0;
    std::vector<std::unique_ptr<CGoSocket>> others;
    {
        vmtest::AcceptHold hold;
        std::thread listener([&] {
            listened = listening->Listen(SocketRecord("", 0),
                                         new RecordingStreamCallBack(waiting, listening.Get(), m_reactor.Get()));
        });
        EXPECT_EQ(WAIT_OBJECT_0, hold.entered.Wait(kSocketWaitMs));
        number = listening->GetHandle();
        socketNode = vmtest::SocketAt(number);
        listening->Close();
        others = vmtest::ListenersUpTo(number);
        hold.released.Set();
        listener.join();
    }
    EXPECT_EQ(S_OK, listened);
    EXPECT_NE(number, others.back()->GetHandle());
    ASSERT_EQ(WAIT_OBJECT_0, waiting.done->Wait(kSocketWaitMs));
    EXPECT_EQ(1, waiting.calls.load());
    EXPECT_NE(socketNode, vmtest::SocketAt(number));
}

// The manager's listening callback on a stream closed while it waits for a
// peer, or while it accepts one: a deliberate close ends it quietly, with
// nothing accepted and nothing listening again (a watch re-armed on the
// closed socket fails, and its failure would run the callback again).
TEST_F(SocketStreamTest, ClosingAListeningStreamEndsItsWaitOrAcceptQuietlyWithoutListeningAgain)
{
    for (const bool insideAccept : {false, true}) {
        SCOPED_TRACE(insideAccept ? "inside the accept" : "while watching");
        vmtest::TestLogCapture log;
        const CGoRefPtr<CGoSocketStream> listening = NewSocketStream();
        StreamCallBackRecord ended;
        auto* parent = new RecordingStreamCallBack(ended, nullptr, m_reactor.Get());
        auto* listen = new CGoCB_ManagerStreamListen(parent, listening.Get(), m_reactor.Get(), m_owner.Get());
        ASSERT_EQ(S_OK, listening->Listen(SocketRecord("", 0), listen));
        const int number = listening->GetHandle();
        const ino_t socketNode = vmtest::SocketAt(number);
        CGoSocket client;
        {
            std::unique_ptr<vmtest::AcceptHold> hold;
            if (insideAccept) {
                // The peer wakes the watch, and the accept is held once it
                // has the socket.
                hold = std::make_unique<vmtest::AcceptHold>();
                EXPECT_EQ(0, client.Connect("127.0.0.1", vmtest::LocalPort(number), kSocketWaitMs));
                EXPECT_EQ(WAIT_OBJECT_0, hold->entered.Wait(kSocketWaitMs));
            }
            listening->Close();
            if (hold) hold->released.Set();
            ASSERT_EQ(WAIT_OBJECT_0, ended.done->Wait(kSocketWaitMs));
        }
        EXPECT_EQ(S_OK, ended.result.load());
        EXPECT_EQ(1, ended.calls.load());
        EXPECT_NE(socketNode, vmtest::SocketAt(number));
        const std::string logged = log.Take();
        EXPECT_EQ(std::string::npos, logged.find("accept failed")) << logged;
        EXPECT_EQ(std::string::npos, logged.find("WSAEventSelect failed")) << logged;
    }
}

TEST_F(SocketStreamTest, ListenFailuresRunTheCallbackOnceAndListenExFails)
{
    CGoSocket taken;
    ASSERT_EQ(0, taken.Listen(0));
    vmtest::TestLogCapture log;
    const CGoRefPtr<CGoSocketStream> listening = NewSocketStream();
    StreamCallBackRecord waiting;
    EXPECT_EQ(E_FAIL, listening->Listen(SocketRecord("", vmtest::LocalPort(taken.GetHandle())),
                                        new RecordingStreamCallBack(waiting, listening.Get(), m_reactor.Get())));
    EXPECT_EQ(1, waiting.calls.load());
    EXPECT_EQ(E_FAIL, waiting.result.load());
    EXPECT_NE(std::string::npos, log.Take().find("CGoSocketStream::Listen : bind failed.( err=10048 )"));
    EXPECT_EQ(E_FAIL, NewSocketStream()->ListenEx(SocketRecord("", 0), nullptr));
}

}  // namespace
