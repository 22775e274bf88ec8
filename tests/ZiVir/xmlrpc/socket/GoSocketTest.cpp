// covers CGoSocket, its traffic encryption's framing, CGoXmlSocketStream and
// the socket entry points of the XML reader and writer.
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/GoXmlSocketStream.h"
#include "ZiVir/xmlrpc/socket/GoSocket.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "tests/ZiVir/xmlrpc/TestSocketPair.h"
#include "tests/support/TestLiveObjects.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using vmtest::kSocketWaitMs;
using vmtest::SocketPairTest;

// Reads exactly `count` bytes from the socket.
std::string ReadBytes(CGoSocket& socket, int count)
{
    // On entry the length is the number of bytes wanted, and on return the number read. The string
    // is resized so a short read shows as a shorter result.
    std::string bytes(static_cast<std::size_t>(count), '\0');
    int length = count;
    EXPECT_EQ(0, socket.Read(bytes.data(), &length, kSocketWaitMs));
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

// 1500 bytes against a 1024-byte output buffer: Write sends one full buffer and reports the whole
// 1500 as accepted. The remaining 1500 - 1024 = 476 bytes go only when Flush is called.
TEST_F(SocketPairTest, AWriteOfMoreThanTheBufferSendsOneBufferAndKeepsTheRestUntilFlush)
{
    std::unique_ptr<CGoSocket> client, server;
    ConnectPair(client, server);
    EXPECT_EQ("127.0.0.1", client->GetPeerAddress());
    EXPECT_EQ(m_port, client->GetPort());
    EXPECT_EQ("127.0.0.1", server->GetPeerAddress());
    // The server's peer port is the client's local port, read from its descriptor.
    EXPECT_EQ(vmtest::LocalPort(client->GetHandle()), server->GetPort());

    std::string data(1500, '\0');
    // A repeating alphabet makes any reordering or loss between the two reads show in the
    // comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    int length = 1500;
    ASSERT_EQ(0, client->Write(data.data(), &length, kSocketWaitMs));
    EXPECT_EQ(1500, length);
    EXPECT_EQ(data.substr(0, 1024), ReadBytes(*server, 1024));
    EXPECT_EQ(static_cast<int>(WSAETIMEDOUT), server->WaitReadable(0));  // the 476 wait in the client

    int sent = -1;
    ASSERT_EQ(0, client->Flush(kSocketWaitMs, &sent));
    EXPECT_EQ(476, sent);
    EXPECT_EQ(data.substr(1024), ReadBytes(*server, 476));
    // An empty output buffer sends nothing.
    ASSERT_EQ(0, client->Flush(kSocketWaitMs, &sent));
    EXPECT_EQ(0, sent);
}

TEST_F(SocketPairTest, AReadPastAClosedPeerFailsWithTheBytesDelivered)
{
    std::unique_ptr<CGoSocket> client, server;
    ConnectPair(client, server);
    int length = 3;
    ASSERT_EQ(0, client->Write("abc", &length, kSocketWaitMs));
    ASSERT_EQ(0, client->Flush(kSocketWaitMs, nullptr));
    client->CloseSocket();
    char buffer[10] = {};
    length = 10;
    // The peer closed after only 3 of the 10 wanted bytes, so Read fails but still reports and
    // keeps the 3 bytes that arrived.
    EXPECT_EQ(E_FAIL, server->Read(buffer, &length, kSocketWaitMs));
    EXPECT_EQ(3, length);
    EXPECT_EQ("abc", std::string(buffer, 3));
}

TEST_F(SocketPairTest, WaitsAndAcceptsTimeOutWith10060)
{
    CGoSocket* accepted = reinterpret_cast<CGoSocket*>(this);
    EXPECT_EQ(static_cast<int>(WSAETIMEDOUT), m_listener.Accept(&accepted, 0));
    EXPECT_EQ(nullptr, accepted);
    std::unique_ptr<CGoSocket> client, server;
    ConnectPair(client, server);
    EXPECT_EQ(static_cast<int>(WSAETIMEDOUT), server->WaitReadable(0));
    // A fresh connection has room to send, so a zero wait for writing succeeds while a zero wait
    // for reading times out.
    EXPECT_EQ(0, server->WaitWritable(0));
    char byte = 0;
    int length = 1;
    EXPECT_EQ(static_cast<int>(WSAETIMEDOUT), server->Read(&byte, &length, 50));
    EXPECT_EQ(0, length);
}

TEST_F(SocketPairTest, ListenOnAHeldSocketFailsAndCloseTwiceIsQuiet)
{
    // m_listener is already listening, so a second Listen on it fails. A fresh socket with port 0
    // listens on any free port.
    EXPECT_EQ(E_FAIL, m_listener.Listen(0));
    vmtest::TestLogCapture log;
    CGoSocket socket;
    EXPECT_EQ(0, socket.Listen(0));
    EXPECT_EQ(0, socket.CloseSocket());
    EXPECT_EQ(INVALID_SOCKET, socket.GetHandle());
    // A second CloseSocket returns 0 and writes nothing to the log.
    EXPECT_EQ(0, socket.CloseSocket());
    EXPECT_EQ(std::string::npos, log.Take().find("CloseSocket()"));
}

struct HostCase {
    const char* name;
    const char* host;
    int result;  // -1: a resolver error
};

// Empty, two-part, out-of-range and dots-only texts are refused with WSAEINVAL. A name that cannot
// be resolved may give any of three resolver errors, so all three are accepted.
TEST_F(SocketPairTest, HostTextsAreClassifiedBeforeConnecting)
{
    const HostCase cases[] = {
        {"dotted", "127.0.0.1", 0},
        {"name", "localhost", 0},
        {"empty", "", static_cast<int>(WSAEINVAL)},
        {"short dotted", "127.1", static_cast<int>(WSAEINVAL)},
        {"octet too large", "256.0.0.1", static_cast<int>(WSAEINVAL)},
        {"dots only", "...", static_cast<int>(WSAEINVAL)},
        {"unknown name", "no-such-host.invalid", -1},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TestLogCapture log;
        CGoSocket client;
        const int result = client.Connect(c.host, m_port, kSocketWaitMs);
        if (c.result == -1) {
            EXPECT_TRUE(result == static_cast<int>(WSAHOST_NOT_FOUND) || result == static_cast<int>(WSATRY_AGAIN) ||
                        result == static_cast<int>(WSANO_RECOVERY))
                << result;
            EXPECT_NE(std::string::npos, log.Take().find("Can't resolve 'no-such-host.invalid' name."));
        } else {
            EXPECT_EQ(c.result, result);
        }
        if (result == 0) {
            EXPECT_EQ("127.0.0.1", client.GetPeerAddress());
            CGoSocket* accepted = nullptr;
            // The pending connection is accepted and deleted, so no case leaves a connection
            // behind for the next one.
            ASSERT_EQ(0, m_listener.Accept(&accepted, kSocketWaitMs));
            delete accepted;
        } else {
            // A failed connect keeps no socket.
            EXPECT_EQ(INVALID_SOCKET, client.GetHandle());
        }
    }
}

TEST(Socket, AConnectToAClosedPortIsRefusedAndKeepsNoSocket)
{
    // Listening on port 0 and then closing yields a port number that has just been freed, so a
    // connect to it is refused.
    CGoSocket probe;
    ASSERT_EQ(0, probe.Listen(0));
    const int port = vmtest::LocalPort(probe.GetHandle());
    probe.CloseSocket();
    CGoSocket client;
    EXPECT_EQ(static_cast<int>(WSAECONNREFUSED), client.Connect("127.0.0.1", port, kSocketWaitMs));
    EXPECT_EQ(INVALID_SOCKET, client.GetHandle());
}

TEST_F(SocketPairTest, AConnectOnAConnectedObjectClosesTheOldConnection)
{
    std::unique_ptr<CGoSocket> client, first;
    ConnectPair(client, first);
    ASSERT_EQ(0, client->Connect("127.0.0.1", m_port, kSocketWaitMs));
    char byte = 0;
    int length = 1;
    // The earlier server end sees the old connection closed, with no bytes. The new connection is
    // waiting on the listener and is accepted next.
    EXPECT_EQ(E_FAIL, first->Read(&byte, &length, kSocketWaitMs));
    EXPECT_EQ(0, length);
    CGoSocket* second = nullptr;
    ASSERT_EQ(0, m_listener.Accept(&second, kSocketWaitMs));
    delete second;
}

TEST_F(SocketPairTest, ASocketNumberedAbove1024IsWaitedOn)
{
    constexpr int kHighNumber = 1500;
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    // The soft limit is raised to 1501 so dup2 may use number 1500. Hosts whose hard limit cannot
    // allow that skip the test.
    if (limit.rlim_max <= kHighNumber) GTEST_SKIP() << "the hard limit of descriptors is " << limit.rlim_max;
    const rlimit saved = limit;
    limit.rlim_cur = kHighNumber + 1;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));

    std::unique_ptr<CGoSocket> client, server;
    ConnectPair(client, server);
    ASSERT_EQ(kHighNumber, dup2(server->GetHandle(), kHighNumber));
    // The low number goes without a shutdown, which would end the connection.
    const SOCKET low = server->GetHandle();
    // Attaching INVALID_SOCKET detaches the number, so the server object no longer owns it.
    server->Attach(INVALID_SOCKET);
    close(low);
    CGoSocket high;
    high.Attach(kHighNumber);
    // Nothing has been sent yet, so the zero wait on the high number times out. After the client's
    // write, the same number reads the bytes.
    EXPECT_EQ(static_cast<int>(WSAETIMEDOUT), high.WaitReadable(0));
    int length = 4;
    ASSERT_EQ(0, client->Write("ping", &length, kSocketWaitMs));
    ASSERT_EQ(0, client->Flush(kSocketWaitMs, nullptr));
    EXPECT_EQ("ping", ReadBytes(high, 4));
    high.CloseSocket();
    // The original descriptor limits are put back.
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(SocketPairTest, SocketsCountThemselvesWhileTheyLive)
{
    // TestLiveObjects counts the CGoSocket objects alive in its scope: two for the pair, none once
    // they are destroyed.
    vmtest::TestLiveObjects live;
    {
        std::unique_ptr<CGoSocket> client, server;
        ConnectPair(client, server);
        EXPECT_EQ(2, live.Live());
    }
    EXPECT_EQ(0, live.Live());
}

// Fills a document with a text of the given length and a marked end.
void FillMarkedDocument(CGoXmlDocument& document, std::size_t textLength)
{
    document.GetBody()->AddChild("Data")->Text().Assign(std::string(textLength, 'q').c_str());
    // The mark text holds angle brackets and quotes, so the round trip covers characters XML has
    // to escape.
    document.GetBody()->AddChild("Mark")->Text().Assign("<end> \"quoted\"");
}

class SocketDocumentTest : public SocketPairTest, public testing::WithParamInterface<LONG> {};

TEST_P(SocketDocumentTest, DocumentsTravelThroughTheXmlSocketStreamAndBack)
{
    // Init fills the registry of traffic methods. Reset at the end empties it again for later
    // tests.
    GoGetTrafficEncryptionManager().Init();
    std::unique_ptr<CGoSocket> client, server;
    ConnectPair(client, server);
    for (CGoSocket* socket : {client.get(), server.get()}) {
        ASSERT_EQ(0, socket->SetEncryptionMethod(GetParam()));
        socket->EnableEncryption(1);
    }
    // Sizes of 10, 1023 and 5000 give a short document, one just under the 1024-byte buffer, and
    // one spanning several buffers. The small second document checks that a read stops at the end
    // of the first document and leaves the next one whole.
    for (std::size_t size : {std::size_t{10}, std::size_t{1023}, std::size_t{5000}}) {
        SCOPED_TRACE(size);
        CGoXmlDocument sent, small;
        FillMarkedDocument(sent, size);
        FillMarkedDocument(small, 3);
        ASSERT_EQ(S_OK, GoWriteXmlDocument(sent, client.get(), 5000, nullptr));
        ASSERT_EQ(S_OK, GoWriteXmlDocument(small, client.get(), 5000, nullptr));
        CGoXmlDocument received;
        ASSERT_EQ(S_OK, GoReadXmlDocument(received, server.get(), 5000, nullptr));
        EXPECT_EQ(vmtest::XmlBytes(sent), vmtest::XmlBytes(received));
        CGoXmlDocument next;
        ASSERT_EQ(S_OK, GoReadXmlDocument(next, server.get(), 5000, nullptr));
        EXPECT_EQ(vmtest::XmlBytes(small), vmtest::XmlBytes(next));
    }
    GoGetTrafficEncryptionManager().Reset();
}

INSTANTIATE_TEST_SUITE_P(Methods, SocketDocumentTest,
                         testing::Values(kGoTrafficMethodNone, kGoTrafficMethodCopy, kGoTrafficMethodXor,
                                         kGoTrafficMethodZip));

TEST_F(SocketPairTest, TheXmlSocketStreamRefusesTheWrongDirection)
{
    std::unique_ptr<CGoSocket> client, server;
    ConnectPair(client, server);
    vmtest::TestLogCapture log;
    // The last argument sets the direction: false for reading and true for writing. Each stream
    // refuses the other direction with E_FAIL, reports 0 bytes done, and logs why.
    CGoXmlSocketStream reader(server.get(), 100, false);
    CGoXmlSocketStream writer(client.get(), 100, true);
    char byte = 0;
    int done = -1;
    EXPECT_EQ(E_FAIL, reader.Write("x", 1, &done));
    EXPECT_EQ(0, done);
    EXPECT_EQ(E_FAIL, writer.Read(&byte, 1, &done));
    const std::string logged = log.Take();
    EXPECT_NE(std::string::npos, logged.find("CGoXmlSocketStream::Write(): m_toWrite == 0"));
    EXPECT_NE(std::string::npos, logged.find("CGoXmlSocketStream::Read(): m_toWrite != 0"));
    CGoXmlDocument document;
    // Writing a document to a null socket fails at once with E_FAIL.
    EXPECT_EQ(E_FAIL, GoWriteXmlDocument(document, nullptr, 100, nullptr));
}

}  // namespace
