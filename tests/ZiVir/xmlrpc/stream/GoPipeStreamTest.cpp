// covers CGoPipeStream, CGoStream, CGoEventHandler and CGoReactor on real
// local pipes: connecting, accepting, the buffers, the frames of the traffic
// methods, repeats, time-outs, stop and close, and a close during a
// blocking listen.
#include "ZiVir/xmlrpc/stream/GoPipeStream.h"

#include "ZiVir/xmlrpc/reactor/GoEventHandler.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "platform/CompletionPort.h"
#include "platform/NamedPipe.h"
#include "tests/ZiVir/xmlrpc/TestOverlappedIo.h"
#include "tests/ZiVir/xmlrpc/TestSocketPair.h"
#include "tests/ZiVir/xmlrpc/TestStreamFixture.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vmtest::FaultInjection;
using vmtest::RecordingStreamCallBack;
using vmtest::StreamCallBackRecord;
using vmtest::StreamTest;

std::vector<BYTE> BytePattern(std::size_t size)
{
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>('a' + i % 23);
    return bytes;
}

TEST_F(StreamTest, AMissingPipeFailsAtOnceWithTheCallbackInline)
{
    vmtest::TestLogCapture log;
    auto stream = NewStream();
    StreamCallBackRecord record;
    EXPECT_EQ(E_FAIL, stream->Connect(PipeRecord("missing"), 0,
                                      new RecordingStreamCallBack(record, stream.Get(), m_reactor.Get())));
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(E_FAIL, record.result);
    EXPECT_EQ(TRUE, record.synchronous);
    EXPECT_NE(std::string::npos, log.Take().find("CGoPipeStream::Connect : CreateFile failed.( err=2 )"));
}

TEST_F(StreamTest, APipeWhoseInstancesAreAllBusyFailsAtOnce)
{
    // A server that never accepts: once its backlog is full, another client
    // finds every instance busy.
    std::string path;
    ASSERT_EQ(ERROR_SUCCESS, vmplat::GetPipePath("\\\\.\\pipe\\busy", path));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(listener, 0));
    std::vector<int> waiting;
    for (int i = 0; i < 16; ++i) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(client, 0);
        const bool queued = ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        waiting.push_back(client);
        if (!queued) break;
    }

    vmtest::TestLogCapture log;
    auto stream = NewStream();
    StreamCallBackRecord record;
    EXPECT_EQ(E_FAIL, stream->Connect(PipeRecord("busy"), 0,
                                      new RecordingStreamCallBack(record, stream.Get(), m_reactor.Get())));
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(TRUE, record.synchronous);
    const std::string logged = log.Take();
    EXPECT_NE(std::string::npos, logged.find("CGoPipeStream::Connect : CreateFile failed.( err=231 )")) << logged;
    for (int client : waiting) ::close(client);
    ::close(listener);
}

TEST_F(StreamTest, AcceptWithRearmServesTwoClientsInTurn)
{
    StreamCallBackRecord first;
    StreamCallBackRecord second;
    m_owner->relisten = true;
    auto listening = NewStream();
    ASSERT_EQ(S_OK, listening->Listen(PipeRecord("served"),
                                      new RecordingStreamCallBack(first, listening.Get(), m_reactor.Get())));
    auto client1 = NewStream();
    ASSERT_EQ(S_OK, client1->Connect(PipeRecord("served"), 0, nullptr));
    ASSERT_EQ(WAIT_OBJECT_0, first.done->Wait(5000));
    m_owner->listenCallback = new RecordingStreamCallBack(second, nullptr, m_reactor.Get());
    CGoStream* accepted = nullptr;
    ASSERT_EQ(S_OK, listening->Accept(&accepted, true));
    ASSERT_EQ(listening.Get(), accepted);
    accepted->Release();
    EXPECT_EQ(1, m_owner->listens);
    EXPECT_EQ(geteuid(), listening->GetPeerUserId());

    auto client2 = NewStream();
    ASSERT_EQ(S_OK, client2->Connect(PipeRecord("served"), 0, nullptr));
    ASSERT_EQ(WAIT_OBJECT_0, second.done->Wait(5000));
    EXPECT_EQ(S_OK, second.result);
    ASSERT_EQ(S_OK, m_owner->lastListen->Accept(&accepted, false));
    accepted->Release();

    // Each instance carries its own client.
    DWORD length = 3;
    ASSERT_EQ(S_OK, client2->WriteToOutputBuffer("two", &length, 1000));
    ASSERT_EQ(S_OK, client2->FlushOutputBuffer(1000, nullptr, nullptr));
    char text[4] = {};
    length = 3;
    ASSERT_EQ(S_OK, m_owner->lastListen->ReadFromInputBuffer(text, &length, 1000));
    EXPECT_STREQ("two", text);
    m_owner->lastListen->Close();
    m_owner->lastListen.Reset();
}

const vmplat::PeerCredentials* g_peer = nullptr;
bool InjectedPeer(int, vmplat::PeerCredentials* credentials)
{
    *credentials = *g_peer;
    return true;
}

TEST_F(StreamTest, PeerRulesOfBothEnds)
{
    const uid_t self = geteuid();
    const uid_t other = self == 4242 ? 4243 : 4242;
    const uid_t guest = vmplat::GetGuestUserId();
    struct Case {
        const char* name;
        bool serverSide;  // the peer is a client of our server
        uid_t peer;
        HRESULT expected;
    } cases[] = {
        {"server as root", false, 0, S_OK},
        {"server as the user", false, self, S_OK},
        {"server as another user", false, other, self == 0 ? E_FAIL : E_FAIL},
        {"client as the user", true, self, S_OK},
        {"client as another user", true, other, S_OK},
        {"client as nobody", true, guest, E_ACCESSDENIED},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "peer" + std::to_string(index++);
        StreamCallBackRecord listened;
        auto server = NewStream();
        ASSERT_EQ(S_OK, server->Listen(PipeRecord(name.c_str()),
                                       new RecordingStreamCallBack(listened, server.Get(), m_reactor.Get())));
        vmplat::PeerCredentials peer;
        peer.uid = c.peer;
        g_peer = &peer;
        auto client = NewStream();
        if (!c.serverSide) {
            vmplat::SetPeerCredentialsSource(&InjectedPeer);
            vmtest::TestLogCapture log;
            EXPECT_EQ(c.expected, client->Connect(PipeRecord(name.c_str()), 0, nullptr));
            vmplat::SetPeerCredentialsSource(nullptr);
            if (FAILED(c.expected)) {
                EXPECT_NE(std::string::npos, log.Take().find("CreateFile failed.( err=5 )"));
            }
            server->Close();
            listened.done->Wait(5000);
            continue;
        }
        ASSERT_EQ(S_OK, client->Connect(PipeRecord(name.c_str()), 0, nullptr));
        ASSERT_EQ(WAIT_OBJECT_0, listened.done->Wait(5000));
        vmplat::SetPeerCredentialsSource(&InjectedPeer);
        CGoStream* accepted = nullptr;
        EXPECT_EQ(c.expected, server->Accept(&accepted, false));
        vmplat::SetPeerCredentialsSource(nullptr);
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(c.peer, server->GetPeerUserId());
            accepted->Release();
        } else {
            EXPECT_EQ(nullptr, accepted);
            EXPECT_TRUE(server->IsBroken());
        }
    }
}

// A close while a blocking listen waits for a client: the instance's
// descriptor must not go to another descriptor before the wait returned,
// or the wait takes a client of whatever holds the number then (here
// another listener, which gets the lowest free numbers).
TEST_F(StreamTest, ACloseDuringABlockingListenKeepsItsDescriptorUntilTheWaitReturned)
{
    vmtest::TestLogCapture log;
    auto listening = NewStream();
    HRESULT result = S_FALSE;
    int number = -1;
    ino_t socketNode = 0;
    std::vector<std::unique_ptr<CGoSocket>> others;
    CGoSocket client;
    {
        vmtest::AcceptHold hold;
        std::thread waiter([&] { result = listening->Listen(PipeRecord("blocking"), nullptr); });
        EXPECT_EQ(WAIT_OBJECT_0, hold.entered.Wait(5000));
        number = listening->GetHandle();
        socketNode = vmtest::SocketAt(number);
        listening->Close();
        others = vmtest::ListenersUpTo(number);
        EXPECT_EQ(0, client.Connect("127.0.0.1", vmtest::LocalPort(others.back()->GetHandle()), 5000));
        hold.released.Set();
        waiter.join();
    }
    EXPECT_EQ(E_FAIL, result);
    EXPECT_EQ(-1, listening->GetHandle());
    EXPECT_EQ(std::string::npos, log.Take().find("ConnectNamedPipe failed"));
    EXPECT_NE(number, others.back()->GetHandle());
    // The other listener's client waits for it, and the instance's
    // descriptor is gone.
    CGoSocket* server = nullptr;
    EXPECT_EQ(0, others.back()->Accept(&server, 5000));
    delete server;
    EXPECT_NE(socketNode, vmtest::SocketAt(number));
}

// A blocking listen closed from another thread before any client came: the
// wait ends at once, and quietly, as any deliberate close.
TEST_F(StreamTest, ABlockingListenClosedBeforeAnyClientCameEndsQuietly)
{
    vmtest::TestLogCapture log;
    auto listening = NewStream();
    HRESULT result = S_FALSE;
    CGoKernelEvent ended{true, false};
    std::thread waiter([&] {
        result = listening->Listen(PipeRecord("unvisited"), nullptr);
        ended.Set();
    });
    int number = -1;
    while ((number = listening->GetHandle()) < 0) std::this_thread::yield();
    listening->Close();
    const bool endedAtOnce = ended.Wait(5000) == WAIT_OBJECT_0;
    EXPECT_TRUE(endedAtOnce);
    if (!endedAtOnce) shutdown(number, SHUT_RDWR);  // so the test can end
    waiter.join();
    EXPECT_EQ(E_FAIL, result);
    EXPECT_EQ(-1, listening->GetHandle());
    const std::string logged = log.Take();
    EXPECT_EQ(std::string::npos, logged.find("ConnectNamedPipe failed")) << logged;
}

// A close from another thread while a blocking read waits, or is about to:
// the read ends at once with nothing read (the descriptor it waits on is
// woken, and its number stays the stream's until the read is done, so it
// can meet no other connection), and the descriptor goes once it has.
TEST_F(StreamTest, ACloseEndsABlockingReadAtOnce)
{
    auto connected = NewStream();
    HRESULT listened = S_FALSE;
    std::thread waiter([&] { listened = connected->Listen(PipeRecord("blocking-read"), nullptr); });
    while (connected->GetHandle() < 0) std::this_thread::yield();
    auto client = NewStream();
    ASSERT_EQ(S_OK, client->Connect(PipeRecord("blocking-read"), 0, nullptr));
    waiter.join();
    ASSERT_EQ(S_OK, listened);
    const int number = connected->GetHandle();
    const ino_t socketNode = vmtest::SocketAt(number);

    DWORD count = 99;
    CGoKernelEvent ended{true, false};
    std::thread reader([&] {
        char bytes[16];
        connected->Read(bytes, sizeof bytes, &count, 0, nullptr, nullptr);
        ended.Set();
    });
    connected->Close();
    const bool endedAtOnce = ended.Wait(5000) == WAIT_OBJECT_0;
    EXPECT_TRUE(endedAtOnce);
    if (!endedAtOnce) ::send(client->GetHandle(), "x", 1, MSG_NOSIGNAL);  // so the test can end
    reader.join();
    EXPECT_EQ(0u, count);
    EXPECT_NE(socketNode, vmtest::SocketAt(number));
}

CGoPipeStream* g_closing = nullptr;
// The client's credentials, asked for while its connection is being taken,
// with the stream closed there as another thread could.
bool CloseWhileAsked(int, vmplat::PeerCredentials* credentials)
{
    g_closing->Close();
    credentials->uid = geteuid();
    return true;
}

// A blocking listen closed while it takes a client's connection: the
// closed stream carries no connection, and the client's is closed.
TEST_F(StreamTest, AClientTakenWhileABlockingListenIsClosedIsLetGo)
{
    auto listening = NewStream();
    auto client = NewStream();
    HRESULT result = S_FALSE;
    {
        vmtest::AcceptHold hold;
        std::thread waiter([&] { result = listening->Listen(PipeRecord("taken"), nullptr); });
        EXPECT_EQ(WAIT_OBJECT_0, hold.entered.Wait(5000));
        EXPECT_EQ(S_OK, client->Connect(PipeRecord("taken"), 0, nullptr));
        g_closing = listening.Get();
        vmplat::SetPeerCredentialsSource(&CloseWhileAsked);
        hold.released.Set();
        waiter.join();
        vmplat::SetPeerCredentialsSource(nullptr);
    }
    EXPECT_EQ(E_FAIL, result);
    EXPECT_EQ(-1, listening->GetHandle());
    char byte = 0;
    EXPECT_EQ(0, ::recv(client->GetHandle(), &byte, 1, MSG_DONTWAIT));
}

// A close while an instance starts its wait for a client, with a client
// already queued on the name: the closed instance takes no client (it would
// drop it) and ends its wait with 995, and the client stays queued for the
// next instance. The close is made on another thread with nothing ordering
// it before the wait goes on, so the ThreadSanitizer run reports a close
// that looks at the accepted descriptor beside a wait that writes it.
TEST_F(StreamTest, ACloseWhileAWaitForAClientStartsLeavesTheQueuedClientForTheNextInstance)
{
    // The name's listening socket stays while anything holds it.
    std::shared_ptr<vmplat::PipeListener> name;
    ASSERT_EQ(ERROR_SUCCESS, vmplat::PipeListener::Open("\\\\.\\pipe\\queued", 0666, 8, name));
    auto closing = NewStream();
    StreamCallBackRecord closed;
    auto client = NewStream();
    {
        vmtest::AcceptHold hold(true);
        std::thread waiter([&] {
            closing->Listen(PipeRecord("queued"), new RecordingStreamCallBack(closed, closing.Get(), m_reactor.Get()));
        });
        EXPECT_EQ(WAIT_OBJECT_0, hold.entered.Wait(5000));
        ASSERT_EQ(S_OK, client->Connect(PipeRecord("queued"), 0, nullptr));
        closing->Close();
        hold.ReleaseUnordered();
        waiter.join();
    }
    ASSERT_EQ(WAIT_OBJECT_0, closed.done->Wait(5000));
    EXPECT_EQ(1, closed.calls);
    EXPECT_EQ(MakeHResult(0x800703E3u), closed.result);

    auto next = NewStream();
    StreamCallBackRecord came;
    ASSERT_EQ(S_OK, next->Listen(PipeRecord("queued"), new RecordingStreamCallBack(came, next.Get(), m_reactor.Get())));
    const bool taken = came.done->Wait(5000) == WAIT_OBJECT_0;
    EXPECT_TRUE(taken);
    if (!taken) {
        next->Close();  // its wait ends before the record goes
        came.done->Wait(5000);
        return;
    }
    EXPECT_EQ(S_OK, came.result);
    CGoStream* accepted = nullptr;
    ASSERT_EQ(S_OK, next->Accept(&accepted, false));
    accepted->Release();
    DWORD length = 2;
    ASSERT_EQ(S_OK, client->WriteToOutputBuffer("hi", &length, 5000));
    ASSERT_EQ(S_OK, client->FlushOutputBuffer(5000, nullptr, nullptr));
    char text[3] = {};
    length = 2;
    ASSERT_EQ(S_OK, next->ReadFromInputBuffer(text, &length, 5000));
    EXPECT_STREQ("hi", text);
    next->Close();
}

// What one write of the given size leaves the stream as, for each traffic
// method: how many writes and the bytes the peer reads. Full buffers are
// gathered for the last write, so a document leaves in one write.
TEST_F(StreamTest, BufferedWritesAreGatheredForOneWrite)
{
    GoGetTrafficEncryptionManager().Init();
    struct Case {
        DWORD size;
        int writes;
    } cases[] = {{1, 1}, {8192, 1}, {8193, 1}, {20000, 1}};
    int index = 0;
    for (LONG method : {kGoTrafficMethodNone, kGoTrafficMethodCopy, kGoTrafficMethodXor, kGoTrafficMethodZip}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "method " << method << ", " << c.size << " bytes");
            CGoRefPtr<CGoPipeStream> client;
            CGoRefPtr<CGoPipeStream> server;
            Connect(("write" + std::to_string(index++)).c_str(), client, server);
            for (CGoPipeStream* stream : {client.Get(), server.Get()}) {
                ASSERT_EQ(S_OK, stream->SetEncryptionMethod(method));
                stream->SetFlags(kGoStreamEncrypted, true);
            }
            const std::vector<BYTE> data = BytePattern(c.size);
            StreamCallBackRecord flushed;
            {
                vmtest::OverlappedCounter counter;
                DWORD length = c.size;
                ASSERT_EQ(S_OK, client->WriteToOutputBuffer(data.data(), &length, 5000));
                EXPECT_EQ(c.size, length);
                ASSERT_EQ(S_OK, client->FlushOutputBuffer(
                                    5000, nullptr, new RecordingStreamCallBack(flushed, nullptr, m_reactor.Get())));
                ASSERT_EQ(WAIT_OBJECT_0, flushed.done->Wait(5000));
                EXPECT_EQ(c.writes, counter.writes);
            }
            EXPECT_EQ(S_OK, flushed.result);
            EXPECT_EQ(FALSE, flushed.synchronous);
            EXPECT_EQ(0u, client->GetOutputPosition());
            std::vector<BYTE> received(c.size);
            DWORD length = c.size;
            ASSERT_EQ(S_OK, server->ReadFromInputBuffer(received.data(), &length, 5000));
            EXPECT_EQ(c.size, length);
            EXPECT_EQ(data, received);
        }
    }
    GoGetTrafficEncryptionManager().Reset();
}

TEST_F(StreamTest, EveryFlushIsOnePacketFrame)
{
    GoGetTrafficEncryptionManager().Init();
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("frames", client, server);
    ASSERT_EQ(S_OK, client->SetEncryptionMethod(kGoTrafficMethodCopy));
    client->SetFlags(kGoStreamEncrypted, true);
    const std::vector<BYTE> data = BytePattern(20000);
    DWORD length = 20000;
    ASSERT_EQ(S_OK, client->WriteToOutputBuffer(data.data(), &length, 5000));
    ASSERT_EQ(S_OK, client->FlushOutputBuffer(5000, nullptr, nullptr));
    client->Close();
    std::string raw;
    char chunk[4096];
    for (;;) {
        DWORD got = sizeof(chunk);
        if (FAILED(server->ReadFromInputBuffer(chunk, &got, 5000)) && got == 0) break;
        raw.append(chunk, got);
    }
    std::size_t frames = 0;
    for (std::size_t at = raw.find("<packet>"); at != std::string::npos; at = raw.find("<packet>", at + 1)) ++frames;
    EXPECT_EQ(3u, frames);
    EXPECT_EQ(20000u + 3 * 17, raw.size());
    GoGetTrafficEncryptionManager().Reset();
}

TEST_F(StreamTest, InputBufferFills)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("fills", client, server);

    // 600 bytes arrive as one read on a worker.
    const std::vector<BYTE> data = BytePattern(600);
    DWORD length = 600;
    ASSERT_EQ(S_OK, client->WriteToOutputBuffer(data.data(), &length, 5000));
    ASSERT_EQ(S_OK, client->FlushOutputBuffer(5000, nullptr, nullptr));
    std::vector<BYTE> buffer(8192);
    StreamCallBackRecord read;
    ASSERT_EQ(S_OK, server->Read(buffer.data(), 8192, nullptr, 5000,
                                 new RecordingStreamCallBack(read, server.Get(), m_reactor.Get()), nullptr));
    ASSERT_EQ(WAIT_OBJECT_0, read.done->Wait(5000));
    EXPECT_EQ(S_OK, read.result);
    EXPECT_EQ(600, read.count);
    EXPECT_EQ(FALSE, read.synchronous);

    // Unread input completes a fill at once.
    length = 4;
    ASSERT_EQ(S_OK, client->WriteToOutputBuffer("abcd", &length, 5000));
    ASSERT_EQ(S_OK, client->FlushOutputBuffer(5000, nullptr, nullptr));
    char two[2];
    length = 2;
    ASSERT_EQ(S_OK, server->ReadFromInputBuffer(two, &length, 5000));
    StreamCallBackRecord fill;
    EXPECT_EQ(S_OK, server->ReadInputBuffer(5000, new RecordingStreamCallBack(fill, server.Get(), m_reactor.Get())));
    EXPECT_EQ(1, fill.calls);
    EXPECT_EQ(TRUE, fill.synchronous);

    // 10 wanted, 2 left, then the peer closes: E_FAIL with the 2.
    client->Close();
    char ten[10];
    length = 10;
    EXPECT_EQ(E_FAIL, server->ReadFromInputBuffer(ten, &length, 5000));
    EXPECT_EQ(2u, length);

    // A fill that reads 0 bytes (the peer closed) gives S_FALSE.
    StreamCallBackRecord empty;
    ASSERT_EQ(S_OK, server->ReadInputBuffer(5000, new RecordingStreamCallBack(empty, server.Get(), m_reactor.Get())));
    ASSERT_EQ(WAIT_OBJECT_0, empty.done->Wait(5000));
    EXPECT_EQ(S_FALSE, empty.result);
}

TEST_F(StreamTest, TenWantedFourThereAndAnEmptyRefill)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("ten", client, server);
    DWORD length = 4;
    ASSERT_EQ(S_OK, client->WriteToOutputBuffer("wxyz", &length, 5000));
    ASSERT_EQ(S_OK, client->FlushOutputBuffer(5000, nullptr, nullptr));
    client->Close();
    char buffer[10];
    length = 10;
    EXPECT_EQ(E_FAIL, server->ReadFromInputBuffer(buffer, &length, 5000));
    EXPECT_EQ(4u, length);
    EXPECT_EQ("wxyz", std::string(buffer, 4));
}

TEST_F(StreamTest, AStoredErrorReachesTheCallback)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("stored", client, server);
    struct Case {
        DWORD error;
        HRESULT expected;
    } cases[] = {{ERROR_BROKEN_PIPE, MakeHResult(0x8007006Du)}, {ERROR_INVALID_HANDLE, MakeHResult(0x80070006u)}};
    for (const Case& c : cases) {
        StreamCallBackRecord record;
        auto* handler = new CGoEventHandler(server->GetHandle(), server.Get(),
                                            new RecordingStreamCallBack(record, server.Get(), m_reactor.Get()));
        handler->SetEventType(kGoEventRead);
        handler->SetError(c.error);
        GoPostEventHandler(handler);
        ASSERT_EQ(WAIT_OBJECT_0, record.done->Wait(5000));
        EXPECT_EQ(c.expected, record.result);
    }
}

TEST_F(StreamTest, FailedReadsAreRepeatedFiveTimesAtMost)
{
    struct Case {
        const char* name;
        DWORD error;
        int failures;
        bool broken;
        HRESULT expected;
        bool limitLogged;
    } cases[] = {
        {"995 six times", ERROR_OPERATION_ABORTED, 6, false, MakeHResult(0x800703E3u), true},
        {"995 five times, then success", ERROR_OPERATION_ABORTED, 5, false, S_OK, false},
        {"on a broken stream", ERROR_OPERATION_ABORTED, 1, true, MakeHResult(0x800703E3u), false},
        {"error 6 is not repeated", ERROR_INVALID_HANDLE, 1, false, MakeHResult(0x80070006u), false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGoRefPtr<CGoPipeStream> client;
        CGoRefPtr<CGoPipeStream> server;
        Connect(("repeat" + std::to_string(index++)).c_str(), client, server);
        DWORD length = 5;
        ASSERT_EQ(S_OK, client->WriteToOutputBuffer("hello", &length, 5000));
        ASSERT_EQ(S_OK, client->FlushOutputBuffer(5000, nullptr, nullptr));
        if (c.broken) server->SetFlags(kGoStreamBroken, true);
        vmtest::TestLogCapture log;
        StreamCallBackRecord record;
        {
            FaultInjection faults(false, c.error, c.failures);
            char buffer[16];
            server->Read(buffer, sizeof(buffer), nullptr, 5000,
                         new RecordingStreamCallBack(record, server.Get(), m_reactor.Get()), nullptr);
            ASSERT_EQ(WAIT_OBJECT_0, record.done->Wait(5000));
        }
        EXPECT_EQ(1, record.calls);
        EXPECT_EQ(c.expected, record.result);
        if (c.expected == S_OK) {
            EXPECT_EQ(5, record.count);
        }
        EXPECT_EQ(c.limitLogged, log.Take().find("repeat operation failed. (repeat count = 5)") != std::string::npos);
    }
}

TEST_F(StreamTest, ARepeatedWriteSendsEachByteOnce)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("partial", client, server);
    const std::vector<BYTE> data = BytePattern(5000);
    StreamCallBackRecord record;
    {
        FaultInjection faults(true, ERROR_BROKEN_PIPE, 2, 1000);
        client->Write(data.data(), 5000, nullptr, 5000,
                      new RecordingStreamCallBack(record, client.Get(), m_reactor.Get()), nullptr);
        ASSERT_EQ(WAIT_OBJECT_0, record.done->Wait(5000));
    }
    EXPECT_EQ(S_OK, record.result);
    EXPECT_EQ(5000, record.count);
    std::vector<BYTE> received(5000);
    DWORD length = 5000;
    ASSERT_EQ(S_OK, server->ReadFromInputBuffer(received.data(), &length, 5000));
    EXPECT_EQ(data, received);
    client->Close();
    char extra;
    length = 1;
    EXPECT_EQ(E_FAIL, server->ReadFromInputBuffer(&extra, &length, 5000));
    EXPECT_EQ(0u, length);
}

TEST_F(StreamTest, CloseAndStopEndAPendingReadWithOperationAborted)
{
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "close");
        CGoRefPtr<CGoPipeStream> client;
        CGoRefPtr<CGoPipeStream> server;
        Connect(stop ? "stop" : "close", client, server);
        StreamCallBackRecord record;
        char buffer[16];
        ASSERT_EQ(S_OK, server->Read(buffer, sizeof(buffer), nullptr, 5000,
                                     new RecordingStreamCallBack(record, server.Get(), m_reactor.Get()), nullptr));
        if (stop) {
            m_reactor->Stop();
        } else {
            server->Close();
        }
        ASSERT_EQ(WAIT_OBJECT_0, record.done->Wait(5000));
        EXPECT_EQ(1, record.calls);
        EXPECT_EQ(MakeHResult(0x800703E3u), record.result);
    }
}

// A repeat of a failed read or write looks at the stream, and a close may
// come before it issues the operation again with the handler's number. By
// then another connection may have that number (here one tied to the same
// port): the repeat ends with 995 and moves none of its bytes.
TEST_F(StreamTest, ARepeatIssuedAfterACloseMovesNoBytesOfTheConnectionThatTookItsNumber)
{
    int index = 0;
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        CGoRefPtr<CGoPipeStream> client;
        CGoRefPtr<CGoPipeStream> server;
        Connect(("retaken" + std::to_string(index++)).c_str(), client, server);
        const int number = server->GetHandle();
        StreamCallBackRecord record;
        auto* handler = new CGoEventHandler(number, server.Get(),
                                            new RecordingStreamCallBack(record, server.Get(), m_reactor.Get()));
        handler->SetEventType(write ? kGoEventWrite : kGoEventRead);
        char buffer[8] = "answer";
        handler->SetOperation(buffer, sizeof buffer, 5000);
        server->Close();

        // Pairs on the lowest free numbers, until one end has the number.
        std::vector<std::array<int, 2>> pairs;
        int taker = -1;
        int other = -1;
        while (taker < 0) {
            std::array<int, 2> ends{-1, -1};
            ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()));
            pairs.push_back(ends);
            ASSERT_TRUE(ends[0] <= number || ends[1] <= number);
            if (ends[0] == number || ends[1] == number) {
                taker = number;
                other = ends[0] == number ? ends[1] : ends[0];
            }
        }
        ASSERT_EQ(S_OK, m_reactor->InitEvent(taker, kGoCompletionKeyClient));
        ASSERT_EQ(5, ::send(other, "other", 5, MSG_NOSIGNAL));

        // What the repeat issues once its look found the stream whole.
        if (write) {
            server->Write(buffer, sizeof buffer, handler->GetSpareCount(), 5000, handler->GetCallBack(), handler);
        } else {
            server->Read(buffer, sizeof buffer, handler->GetSpareCount(), 5000, handler->GetCallBack(), handler);
        }
        ASSERT_EQ(WAIT_OBJECT_0, record.done->Wait(5000));
        EXPECT_EQ(1, record.calls);
        EXPECT_EQ(MakeHResult(0x800703E3u), record.result);
        EXPECT_STREQ("answer", buffer);
        // The taker's own bytes wait for it, and none of this stream's went
        // to its peer.
        char taken[8] = {};
        EXPECT_EQ(5, ::recv(taker, taken, sizeof taken, MSG_DONTWAIT));
        EXPECT_EQ(-1, ::recv(other, taken, sizeof taken, MSG_DONTWAIT));
        vmplat::CloseOverlappedHandle(taker);
        for (const auto& ends : pairs) {
            for (const int end : ends) {
                if (end != taker) ::close(end);
            }
        }
    }
}

TEST_F(StreamTest, ATimedOutSynchronousWriteFailsAndBreaksTheStream)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("stuck", client, server);
    // Nobody reads: the socket's buffers fill and the write waits.
    const std::vector<BYTE> data = BytePattern(8 << 20);
    DWORD count = 1;
    EXPECT_EQ(E_FAIL, client->Write(data.data(), static_cast<DWORD>(data.size()), &count, 50, nullptr, nullptr));
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(client->IsBroken());
}

TEST(GoStreamFlags, SetFlagsFromManyThreadsLosesNoBit)
{
    vmtest::TestStreamOwner owner(nullptr);
    auto stream = CGoRefPtr<CGoPipeStream>::Adopt(new CGoPipeStream(&owner));
    std::vector<std::thread> threads;
    for (int bit = 0; bit < 16; ++bit) {
        threads.emplace_back([&, bit] {
            for (int i = 0; i < 1000; ++i) {
                stream->SetFlags(1L << (bit + 8), true);
                stream->SetFlags(1L << (bit + 8), false);
            }
            stream->SetFlags(1L << (bit + 8), true);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0xFFFF00L, stream->GetFlags());
    stream.Reset();
}

}  // namespace

namespace {

// Runs the work on a pool worker and signals when it has begun.
class CWorkOnWorker : public CGoTransaction {
public:
    explicit CWorkOnWorker(std::function<void()> work) : CGoTransaction("CWorkOnWorker"), m_work(std::move(work)) {}
    int Execute() override
    {
        started.Set();
        m_work();
        Release();
        return 0;
    }
    CGoKernelEvent started{true, false};

private:
    std::function<void()> m_work;
};

}  // namespace

// A synchronous write made on a pool worker waits for its handler, which the
// pool runs: when the pool stops while every other worker is busy, the write
// still hears that its bytes went out, and the stop does not wait for it.
TEST_F(StreamTest, ASynchronousWriteOnAWorkerGetsItsResultWhenThePoolStops)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("poolstop", client, server);
    // The other workers stay busy until the pool is stopping.
    std::vector<CGoRefPtr<CWorkOnWorker>> busy;
    for (int i = 1; i < kWorkers; ++i) {
        auto* job = new CWorkOnWorker([] {
            for (int waited = 0; waited < 30000; waited += 5) {
                CGoTransactionMgr* manager = nullptr;
                GoGetTransactionMgr(&manager);
                if (manager == nullptr) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        busy.emplace_back(job);  // one reference of the test's own
        ASSERT_EQ(S_OK, GoPostTransaction(job));
        ASSERT_EQ(WAIT_OBJECT_0, job->started.Wait(30000));
    }
    const std::vector<BYTE> data = BytePattern(1000);
    HRESULT written = E_UNEXPECTED;
    DWORD count = 0;
    auto* writer = new CWorkOnWorker([&] {
        written = client->Write(data.data(), static_cast<DWORD>(data.size()), &count, 20000, nullptr, nullptr);
    });
    CGoRefPtr<CWorkOnWorker> held(writer);
    ASSERT_EQ(S_OK, GoPostTransaction(writer));
    ASSERT_EQ(WAIT_OBJECT_0, writer->started.Wait(30000));

    EXPECT_EQ(S_OK, GoStopTransactionSubsystem());
    EXPECT_EQ(S_OK, written);
    EXPECT_EQ(1000u, count);
}
