// covers the greeting's TLS steps over TCP: the certificate offer, the
// client's certificate change by hash, the choice of method 4 and the
// greeting failing with its handshake.
#include "ZiVir/rtl/settings/GoProfile.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/tls/GoSSLCertificateRoleList.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "tests/ZiVir/xmlrpc/TestCertificates.h"
#include "tests/ZiVir/xmlrpc/TestSocketPair.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestRegistryFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

using vmtest::GetTestCertificates;
using vmtest::Thumbprint;

// Each test starts with the server certificate in the store and set on the traffic encryption
// manager, a test registry location for the saved hash, SSL options on, and a port number chosen
// by the system. TearDown undoes the certificate, the registry location and the role list, so a
// role added by one test does not reach the next.
class TlsGreetingTest : public vmtest::TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        const vmtest::TestCertificates& c = GetTestCertificates();
        ASSERT_EQ(S_OK, GoSSLCertificateManager().InstallSSLCertificateToStore(c.server.Get(), true));
        CGoTrafficEncryptionManager& registry = GoGetTrafficEncryptionManager();
        registry.SetCertificate(c.server.Get());
        registry.Reinit();
        // The hash tests write here; once the location is emptied, SaveCertificateHash fails, as
        // the last test shows.
        registry.SetRegistryLocation(HKEY_CURRENT_USER, L"SOFTWARE\\Quillmere\\Test");
        m_manager->SetSSLOptions(true, false);
        // Listening on port 0 lets the system pick a free port; the probe is local to SetUp and
        // only its number is kept, for the plain-method test to listen on.
        CGoSocket probe;
        ASSERT_EQ(0, probe.Listen(0));
        m_port = vmtest::LocalPort(probe.GetHandle());
    }
    void TearDown() override
    {
        GoGetTrafficEncryptionManager().SetCertificate(nullptr);
        GoGetTrafficEncryptionManager().SetRegistryLocation(nullptr, L"");
        GoGetSSLCertificateRoleList().Clear();
        // The base TearDown runs last, after the encryption manager's shared state has been reset.
        TransportTest::TearDown();
    }
    // A manager that chooses the traffic method, as method 4 needs; without
    // the choice the client changes its certificate instead.
    void UseChoosingManager()
    {
        // The old manager reference is dropped before GoShutdownXmlRpc, and a new manager is
        // fetched after re-initialisation with the last flag set.
        m_manager.Reset();
        GoShutdownXmlRpc();
        ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", true));
        ASSERT_EQ(S_OK, GoGetXmlRpcManagerRef(m_manager));
        // Reinit and the SSL options are applied again because SetUp applied them to the manager
        // before the shutdown.
        GoGetTrafficEncryptionManager().Reinit();
        m_manager->SetSSLOptions(true, false);
    }
    // Uses m_port as it is at the time of the call, so a test must set the port first.
    CGoConnectionInfo SocketRecord() const
    {
        CGoConnectionInfo record;
        record.m_Address = "127.0.0.1";
        record.m_Port = m_port;
        record.m_StreamType = kGoStreamTypeSocket;
        return record;
    }

    vmtest::TestRegistryFolder m_folder{"vm-tls-greeting"};
    int m_port = 0;
};

TEST_F(TlsGreetingTest, TheServerOffersTlsAndTheClientTalksMethod4)
{
    UseChoosingManager();
    vmtest::TestLogCapture log;
    // StartOnFreePort returns 0 when it could not listen on any port, hence the assertion.
    m_port = vmtest::StartOnFreePort([](int port) { return GoListenSocket(port, 5); });
    ASSERT_NE(0, m_port);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, m_manager->OpenClientContext(SocketRecord(), &cookie, nullptr, nullptr));
    const auto client = Context(cookie);
    ASSERT_TRUE(client);
    EXPECT_EQ("secret-free words", CallEcho(client.Get(), "secret-free words"));
    const std::string logged = log.Take();
    // Both sides must log a finished handshake and method 4, and the warning about a plain method
    // must be absent.
    EXPECT_NE(std::string::npos, logged.find("Handshake has been finished (server side)."));
    EXPECT_NE(std::string::npos, logged.find("Handshake has been finished (client side)."));
    EXPECT_NE(std::string::npos, logged.find("Traffic encryption set 4"));
    EXPECT_EQ(std::string::npos, logged.find("is agreed to"));
}

// The client's own method is served as it asks, TLS allowed or not; the
// server says so in its log.
TEST_F(TlsGreetingTest, AServerAllowingTlsWarnsWhenItAgreesToAPlainMethod)
{
    // A raw socket is used instead of a client context so the test can send its own request naming
    // the copy method.
    ASSERT_EQ(S_OK, GoListenSocket(m_port, 5));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(m_port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof(server)));
    // Reads one byte at a time and stops at the end of the first document, so bytes of a later
    // document are not consumed; it also stops when recv returns anything but 1.
    const auto readDocument = [fd] {
        std::string text;
        char byte = 0;
        while (text.find("</Xml>") == std::string::npos && recv(fd, &byte, 1, 0) == 1) text += byte;
        return text;
    };
    std::string answer;
    std::string logged;
    {
        vmtest::TestLogCapture log;
        // The first document is the server's offer and is discarded.
        readDocument();
        const std::string request = vmtest::Request(0, "1.0", kGoTrafficMethodCopy);
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        answer = readDocument();
        logged = log.Take();
    }
    close(fd);
    EXPECT_NE(std::string::npos, answer.find("ClientConnectionResponse")) << answer;
    EXPECT_NE(std::string::npos,
              logged.find("GoReadConnectionRequest : TLS is allowed but the client's traffic method 1 without TLS "
                          "is agreed to"))
        << logged;
}

TEST_F(TlsGreetingTest, AClientChangesItsCertificateToAHashTheServerAccepts)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    // The client's certificate is the one the server names for its role.
    ASSERT_EQ(S_OK, GoSSLCertificateManager().InstallSSLCertificateToStore(c.client.Get(), true));
    GoGetSSLCertificateRoleList().Add({0, 0, kGoSSLRoleAgent, kGoSSLStateCurrent, Thumbprint(*c.client), 0, 0});
    CGoTrafficEncryptionManager& registry = GoGetTrafficEncryptionManager();
    // The current certificate is the server's, so a list holding only the client's hash asks for a
    // change and a list holding the server's hash does not. The server's hash in upper case also
    // asks for a change.
    EXPECT_TRUE(registry.NeedsCertificateChange({Thumbprint(*c.client)}));
    EXPECT_FALSE(registry.NeedsCertificateChange({Thumbprint(*c.server)}));
    std::string upper = Thumbprint(*c.server);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
    EXPECT_TRUE(registry.NeedsCertificateChange({upper}));  // the comparison is exact

    // Names the client's role as Agent, matching the role list entry above; the test's end empties
    // it again.
    GoProfileWriteString("", "Client", "Agent");
    m_port = vmtest::StartOnFreePort([](int port) { return GoListenSocket(port, 5); });
    ASSERT_NE(0, m_port);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, m_manager->OpenClientContext(SocketRecord(), &cookie, nullptr, nullptr));
    // After the greeting, the client's hash is both the current hash and the one saved in the
    // registry.
    EXPECT_EQ(Thumbprint(*c.client), registry.GetCertificateHash());
    std::string saved;
    ASSERT_TRUE(registry.ReadCertificateHash(saved));
    EXPECT_EQ(Thumbprint(*c.client), saved);
    EXPECT_TRUE(registry.IsSSLInitialized());
    EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4}), registry.GetMethodIds());
    EXPECT_EQ("changed", CallEcho(Context(cookie).Get(), "changed"));
    GoProfileWriteString("", "Client", "");
}

TEST_F(TlsGreetingTest, TheHashRegistryAndTheLoadOrder)
{
    CGoTrafficEncryptionManager& registry = GoGetTrafficEncryptionManager();
    // An empty hash is refused.
    EXPECT_FALSE(registry.SaveCertificateHash(""));
    std::string read = "x";
    EXPECT_FALSE(registry.ReadCertificateHash(read));  // nothing written yet
    // A failed read also empties its output ("x" becomes "").
    EXPECT_EQ("", read);
    EXPECT_TRUE(registry.SaveCertificateHash("abc"));
    EXPECT_TRUE(registry.ReadCertificateHash(read));
    EXPECT_EQ("abc", read);
    registry.SetRegistryLocation(nullptr, L"");
    EXPECT_FALSE(registry.SaveCertificateHash("abc"));

    // The first hash that loads ends the search.
    const vmtest::TestCertificates& c = GetTestCertificates();
    ASSERT_EQ(S_OK, GoSSLCertificateManager().InstallSSLCertificateToStore(c.client.Get(), true));
    vmtest::TestLogCapture log;
    // The entry before the client's does not load, so the search moves on. It stops at the
    // client's hash, and the server's hash later in the list is never logged.
    EXPECT_TRUE(registry.LoadCertificateByHash(
        std::vector<std::string>{std::string(40, '0'), Thumbprint(*c.client), Thumbprint(*c.server)}));
    EXPECT_EQ(Thumbprint(*c.client), registry.GetCertificateHash());
    const std::string logged = log.Take();
    EXPECT_NE(std::string::npos, logged.find("== SSL certificate is loaded, hash: " + Thumbprint(*c.client)));
    EXPECT_EQ(std::string::npos, logged.find("hash: " + Thumbprint(*c.server)));
}

}  // namespace
