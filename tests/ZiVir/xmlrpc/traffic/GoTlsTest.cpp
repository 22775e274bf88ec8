// covers the TLS traffic method and the TLS handshakes of the blocking socket
// and of connection streams, with certificates made at test time in a store
// of the test's own, against our own peers and against a plain OpenSSL peer.
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/socket/GoSocket.h"
#include "ZiVir/xmlrpc/stream/GoStreamXmlDocument.h"
#include "ZiVir/xmlrpc/tls/GoSSLTrust.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "tests/ZiVir/xmlrpc/TestCertificates.h"
#include "tests/ZiVir/xmlrpc/TestSocketPair.h"
#include "tests/ZiVir/xmlrpc/TestStreamFixture.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestRegistryFolder.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <sys/socket.h>

#include <future>
#include <string>
#include <thread>

namespace {

using vmtest::GetTestCertificates;
using vmtest::kSocketWaitMs;

// The transport's certificate for the test: the server certificate of the
// test CA, which the store's "ROOT" trusts.
class TlsScope {
public:
    // The store folder member is built before this body runs, so the server certificate is
    // installed into the test's own store. SetCertificate comes before Reinit so the rebuilt TLS
    // contexts use that certificate.
    TlsScope()
    {
        const vmtest::TestCertificates& c = GetTestCertificates();
        EXPECT_EQ(S_OK, GoSSLCertificateManager().InstallSSLCertificateToStore(c.server.Get(), true));
        GoGetTrafficEncryptionManager().SetCertificate(c.server.Get());
        GoGetTrafficEncryptionManager().Reinit();
    }
    // Clearing the certificate and resetting leaves TLS off for later tests, such as the one that
    // expects no TLS without a certificate. The folder member is destroyed only after this body
    // has run.
    ~TlsScope()
    {
        GoGetTrafficEncryptionManager().SetCertificate(nullptr);
        GoGetTrafficEncryptionManager().Reset();
    }
    TlsScope(const TlsScope&) = delete;
    TlsScope& operator=(const TlsScope&) = delete;

private:
    // Scratch store for the test. Being a member, it outlives every use the constructor and
    // destructor bodies make of the store.
    vmtest::TestRegistryFolder m_folder{"vm-tls"};
};

// The Data text is `size` copies of 'y', so the tests can send the same document shape with
// payloads of 5, 3000 or 20000 bytes.
void FillDocument(CGoXmlDocument& document, const char* mark, std::size_t size)
{
    document.GetBody()->AddChild("Mark")->Text().Assign(mark);
    document.GetBody()->AddChild("Data")->Text().Assign(std::string(size, 'y').c_str());
}

// The method is chosen before encryption is switched on. A failed ASSERT here only returns from
// this helper; the test itself carries on.
void EnableTls(CGoSocket& socket)
{
    ASSERT_EQ(0, socket.SetEncryptionMethod(kGoTrafficMethodTls));
    socket.EnableEncryption(1);
}

// A plain OpenSSL peer over memory BIOs on a connected descriptor, with its
// own certificate and trust.
class RawTlsPeer {
public:
    // The protocol is pinned to TLS 1.2 at both ends. The peer trusts only `trusted`, and with
    // SSL_VERIFY_PEER and no callback, the other side's certificate must chain to it. SSL_set_bio
    // hands both memory BIOs to m_ssl.
    RawTlsPeer(bool server, CSSLCertificate* own, X509* trusted)
    {
        m_context = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
        SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(m_context, TLS1_2_VERSION);
        SSL_CTX_use_certificate(m_context, own->GetCertificate());
        SSL_CTX_use_PrivateKey(m_context, own->GetPrivateKey());
        X509_STORE_add_cert(SSL_CTX_get_cert_store(m_context), trusted);
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
        m_ssl = SSL_new(m_context);
        m_read = BIO_new(BIO_s_mem());
        m_write = BIO_new(BIO_s_mem());
        SSL_set_bio(m_ssl, m_read, m_write);
        if (server) {
            SSL_set_accept_state(m_ssl);
        } else {
            SSL_set_connect_state(m_ssl);
        }
    }
    // SSL_free also frees the two BIOs that SSL_set_bio handed over. The SSL object goes before
    // the context it was made from.
    ~RawTlsPeer()
    {
        SSL_free(m_ssl);
        SSL_CTX_free(m_context);
    }
    RawTlsPeer(const RawTlsPeer&) = delete;
    RawTlsPeer& operator=(const RawTlsPeer&) = delete;

    // Drains what OpenSSL has queued for the wire in 4096-byte chunks until BIO_read returns zero
    // or less. It returns an empty string when nothing is pending.
    std::string TakeOutput()
    {
        std::string bytes;
        char buffer[4096];
        for (int n = BIO_read(m_write, buffer, sizeof buffer); n > 0; n = BIO_read(m_write, buffer, sizeof buffer)) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    // Runs the handshake on fd. With `after`, the last flight and a frame
    // of those plain bytes go out in one send. False when it failed.
    bool Handshake(int fd, const std::string& after = {}, bool closeAfterFirstRead = false)
    {
        // Each round runs one handshake step, sends whatever OpenSSL produced, and then feeds one
        // socket read into the read BIO before trying again.
        for (;;) {
            const int result = SSL_do_handshake(m_ssl);
            std::string output = TakeOutput();
            // Once the handshake completes, the encrypted record of `after` is wrapped in <packet>
            // tags and appended to the last flight.
            if (result == 1 && !after.empty()) {
                SSL_write(m_ssl, after.data(), static_cast<int>(after.size()));
                output += "<packet>" + TakeOutput() + "</packet>";
            }
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The send result is not
            // checked.
            if (!output.empty()) send(fd, output.data(), output.size(), MSG_NOSIGNAL);
            if (result == 1) return true;
            // Any state other than needing more input counts as a failed handshake.
            if (SSL_get_error(m_ssl, result) != SSL_ERROR_WANT_READ) return false;
            char buffer[8192];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            // Zero means the other side closed. With closeAfterFirstRead, the first chunk is read
            // but never fed in, so the caller can drop the connection in the middle of the
            // handshake.
            if (got <= 0 || closeAfterFirstRead) return false;
            BIO_write(m_read, buffer, static_cast<int>(got));
        }
    }

private:
    // Owned here and freed last.
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    // Bytes received from the socket are written here for OpenSSL to read. The BIO is owned by
    // m_ssl.
    BIO* m_read = nullptr;
    // OpenSSL's outgoing bytes collect here until TakeOutput drains them. The BIO is owned by
    // m_ssl.
    BIO* m_write = nullptr;
};

// The TlsScope member is built after the socket-pair base and destroyed before it, so TLS is
// configured for the whole life of the pair.
class TlsSocketTest : public vmtest::SocketPairTest {
protected:
    TlsScope m_tls;
};

TEST_F(TlsSocketTest, BlockingHandshakesCompleteAndFramesCarryDocumentsBothWays)
{
    EXPECT_TRUE(GoGetTrafficEncryptionManager().IsSSLInitialized());
    std::unique_ptr<CGoSocket> client, server;
    ConnectPair(client, server);
    // Both blocking handshakes wait on each other, so the accept must run on its own thread. A
    // return of 1 means success.
    auto accepted = std::async(std::launch::async, [&] { return server->AcceptSSL(); });
    ASSERT_EQ(1, client->ConnectSSL());
    ASSERT_EQ(1, accepted.get());
    // Encryption is switched on only after both handshakes are done.
    EnableTls(*client);
    EnableTls(*server);
    // Each size is sent and answered in both directions over the same connection.
    for (std::size_t size : {std::size_t{5}, std::size_t{3000}}) {
        CGoXmlDocument sent, received, answer, back;
        FillDocument(sent, "to server", size);
        FillDocument(answer, "to client", size);
        ASSERT_EQ(S_OK, GoWriteXmlDocument(sent, client.get(), 5000, nullptr));
        ASSERT_EQ(S_OK, GoReadXmlDocument(received, server.get(), 5000, nullptr));
        EXPECT_EQ(vmtest::XmlBytes(sent), vmtest::XmlBytes(received));
        ASSERT_EQ(S_OK, GoWriteXmlDocument(answer, server.get(), 5000, nullptr));
        ASSERT_EQ(S_OK, GoReadXmlDocument(back, client.get(), 5000, nullptr));
        EXPECT_EQ(vmtest::XmlBytes(answer), vmtest::XmlBytes(back));
    }
}

// The raw server sends the document in the same send as its last flight. Our client must keep the
// bytes that arrive past the handshake and decrypt them once TLS is enabled.
TEST_F(TlsSocketTest, DataSentWithTheLastFlightArrivesWhole)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    std::unique_ptr<CGoSocket> client, server;
    ConnectPair(client, server);
    CGoXmlDocument sent;
    FillDocument(sent, "first words", 200);
    // The raw server presents the regular server certificate and trusts the test CA, so the
    // handshake itself should succeed.
    RawTlsPeer peer(true, c.server.Get(), c.ca->GetCertificate());
    auto handshake =
        std::async(std::launch::async, [&] { return peer.Handshake(server->GetHandle(), vmtest::XmlBytes(sent)); });
    ASSERT_EQ(1, client->ConnectSSL());
    ASSERT_TRUE(handshake.get());
    EnableTls(*client);
    CGoXmlDocument received;
    ASSERT_EQ(S_OK, GoReadXmlDocument(received, client.get(), 5000, nullptr));
    EXPECT_EQ(vmtest::XmlBytes(sent), vmtest::XmlBytes(received));
}

// The stranger trusts our CA, so any failure comes from our side refusing its certificate. The
// loop runs this once with us as server and once with us as client.
TEST_F(TlsSocketTest, AnotherCasCertificateIsRefusedOnEachSide)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    for (bool ourServer : {true, false}) {
        SCOPED_TRACE(ourServer ? "our server" : "our client");
        std::unique_ptr<CGoSocket> client, server;
        ConnectPair(client, server);
        vmtest::TestLogCapture log;
        // The stranger takes the role opposite to ours.
        RawTlsPeer stranger(!ourServer, c.stranger.Get(), c.ca->GetCertificate());
        CGoSocket& ours = ourServer ? *server : *client;
        CGoSocket& theirs = ourServer ? *client : *server;
        // The stranger's end is closed once its handshake ends, so our side is not left waiting
        // for more bytes.
        auto peer = std::async(std::launch::async, [&] {
            const bool done = stranger.Handshake(theirs.GetHandle());
            theirs.CloseSocket();
            return done;
        });
        // A return of 0 means the handshake failed.
        EXPECT_EQ(0, ourServer ? ours.AcceptSSL() : ours.ConnectSSL());
        peer.get();
        const std::string logged = log.Take();
        EXPECT_NE(std::string::npos, logged.find("Failed to verify peer certificate: name: Stranger"));
        EXPECT_NE(std::string::npos, logged.find(ourServer ? "SSL handshake failed (server side)."
                                                           : "SSL handshake failed (client side)."));
    }
}

TEST_F(TlsSocketTest, APeerClosingMidHandshakeFailsIt)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    std::unique_ptr<CGoSocket> client, server;
    ConnectPair(client, server);
    vmtest::TestLogCapture log;
    // As the server, the raw peer first gets WANT_READ and reads our ClientHello. Because
    // closeAfterFirstRead is set, it stops there and closes without answering.
    RawTlsPeer peer(true, c.server.Get(), c.ca->GetCertificate());
    auto closing = std::async(std::launch::async, [&] {
        peer.Handshake(server->GetHandle(), {}, true);
        server->CloseSocket();
    });
    EXPECT_EQ(0, client->ConnectSSL());
    closing.get();
    EXPECT_NE(std::string::npos, log.Take().find("SSL handshake failed (client side)."));
}

TEST(TlsWithoutCertificate, TlsStaysOffAndHandshakesFailAtOnce)
{
    // No certificate is set here, so Reinit leaves SSL uninitialized.
    GoGetTrafficEncryptionManager().Reinit();
    EXPECT_FALSE(GoGetTrafficEncryptionManager().IsSSLInitialized());
    // All three method ids are still listed while TLS is off.
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), GoGetTrafficEncryptionManager().GetMethodIds());
    CGoSocket socket;
    // This socket was never connected, and the handshake returns 0.
    EXPECT_EQ(0, socket.ConnectSSL());
    GoGetTrafficEncryptionManager().Reset();
}

class TlsStreamTest : public vmtest::StreamTest {
protected:
    TlsScope m_tls;
};

TEST_F(TlsStreamTest, StreamHandshakesCompleteAndFramesCarryDocumentsBothWays)
{
    using vmtest::RecordingStreamCallBack;
    using vmtest::StreamCallBackRecord;
    for (bool waitingClient : {false, true}) {
        SCOPED_TRACE(waitingClient ? "waiting client" : "client with callback");
        CGoRefPtr<CGoPipeStream> client, server;
        // Each mode connects under its own name.
        Connect(waitingClient ? "tls-waiting" : "tls", client, server);
        StreamCallBackRecord accepted, connected;
        // The accept returns S_OK at once. Its outcome arrives through the callback, which records
        // it in `accepted`.
        ASSERT_EQ(S_OK, server->AcceptSSL(kSocketWaitMs,
                                          new RecordingStreamCallBack(accepted, server.Get(), m_reactor.Get())));
        if (waitingClient) {
            // No callback is given here. Only the server's record is waited on afterwards.
            ASSERT_EQ(S_OK, client->ConnectSSL(kSocketWaitMs, nullptr));
        } else {
            ASSERT_EQ(S_OK, client->ConnectSSL(kSocketWaitMs,
                                               new RecordingStreamCallBack(connected, client.Get(), m_reactor.Get())));
            ASSERT_EQ(WAIT_OBJECT_0, connected.done->Wait(kSocketWaitMs));
            EXPECT_EQ(S_OK, connected.result.load());
        }
        ASSERT_EQ(WAIT_OBJECT_0, accepted.done->Wait(kSocketWaitMs));
        EXPECT_EQ(S_OK, accepted.result.load());
        // The callback fires exactly once for the handshake.
        EXPECT_EQ(1, accepted.calls.load());
        // Both streams switch to TLS only after both handshakes have finished.
        for (CGoPipeStream* stream : {client.Get(), server.Get()}) {
            ASSERT_EQ(S_OK, stream->SetEncryptionMethod(kGoTrafficMethodTls));
            stream->SetFlags(kGoStreamEncrypted, true);
        }
        CGoXmlDocument sent, received, answer, back;
        // A large 20000-byte document goes one way and a 10-byte one comes back.
        FillDocument(sent, "to server", 20000);
        FillDocument(answer, "to client", 10);
        ASSERT_EQ(S_OK, GoWriteXmlDocument(sent, client.Get(), kSocketWaitMs, nullptr, nullptr));
        ASSERT_EQ(S_OK, GoReadXmlDocument(received, server.Get(), kSocketWaitMs, nullptr, nullptr));
        EXPECT_EQ(vmtest::XmlBytes(sent), vmtest::XmlBytes(received));
        ASSERT_EQ(S_OK, GoWriteXmlDocument(answer, server.Get(), kSocketWaitMs, nullptr, nullptr));
        ASSERT_EQ(S_OK, GoReadXmlDocument(back, client.Get(), kSocketWaitMs, nullptr, nullptr));
        EXPECT_EQ(vmtest::XmlBytes(answer), vmtest::XmlBytes(back));
    }
}

TEST_F(TlsStreamTest, AStreamPeerClosingMidHandshakeFailsTheCallback)
{
    using vmtest::RecordingStreamCallBack;
    using vmtest::StreamCallBackRecord;
    CGoRefPtr<CGoPipeStream> client, server;
    Connect("tls-closing", client, server);
    vmtest::TestLogCapture log;
    StreamCallBackRecord accepted;
    ASSERT_EQ(S_OK,
              server->AcceptSSL(kSocketWaitMs, new RecordingStreamCallBack(accepted, server.Get(), m_reactor.Get())));
    // The client closes without ever starting its own handshake, so the server's accept sees the
    // connection end.
    client->Close();
    ASSERT_EQ(WAIT_OBJECT_0, accepted.done->Wait(kSocketWaitMs));
    // Even on failure the callback runs exactly once and carries a failing result.
    EXPECT_TRUE(FAILED(accepted.result.load()));
    EXPECT_EQ(1, accepted.calls.load());
    EXPECT_NE(std::string::npos, log.Take().find("SSL handshake failed (server side)."));
}

}  // namespace
