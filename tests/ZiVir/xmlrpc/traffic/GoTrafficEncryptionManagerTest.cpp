// covers the traffic-method manager's TLS contexts, its certificate and key
// readers over bytes in memory, the resource loader hook and OpenSSL's
// explicit start.
#include "ZiVir/xmlrpc/tls/GoResourceDataLoader.h"
#include "ZiVir/xmlrpc/tls/GoSSLCertificateManager.h"
#include "ZiVir/xmlrpc/tls/GoSSLLibrary.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "tests/ZiVir/xmlrpc/TestCertificates.h"
#include "tests/support/TestRegistryFolder.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Runs `write` on a memory BIO and copies out what it wrote. BIO_get_mem_data points into the
// BIO's own buffer, so the copy must happen before the BIO is freed. The write functions used here
// return 1 on success.
template <typename Write>
Bytes ToBytes(Write write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    EXPECT_EQ(1, write(bio.get()));
    BYTE* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return Bytes(data, data + length);
}

TEST(TrafficEncryptionManagerTest, ContextsExistOnlyWhileTlsIsOn)
{
    // Keeps the certificate store used by this test apart from the others.
    vmtest::TestRegistryFolder folder{"vm-tls-contexts"};
    CGoTrafficEncryptionManager manager;
    // Init with no certificate builds no contexts.
    manager.Init();
    EXPECT_EQ(nullptr, manager.GetServerSSLContext());
    EXPECT_EQ(nullptr, manager.GetClientSSLContext());

    const vmtest::TestCertificates& c = vmtest::GetTestCertificates();
    manager.SetCertificate(c.server.Get());
    manager.Reinit();
    ASSERT_TRUE(manager.IsSSLInitialized());
    SSL_CTX* server = manager.GetServerSSLContext();
    SSL_CTX* client = manager.GetClientSSLContext();
    ASSERT_NE(nullptr, server);
    ASSERT_NE(nullptr, client);
    // Server and client each get a context of their own.
    EXPECT_NE(server, client);
    // The server asks for and insists on a client certificate, the client
    // checks the server's.
    EXPECT_EQ(SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, SSL_CTX_get_verify_mode(server));
    EXPECT_EQ(SSL_VERIFY_PEER, SSL_CTX_get_verify_mode(client));
    // The server context carries the certificate that was set.
    EXPECT_EQ(0, X509_cmp(c.server->GetCertificate(), SSL_CTX_get0_certificate(server)));

    // Reset drops both contexts.
    manager.Reset();
    EXPECT_EQ(nullptr, manager.GetServerSSLContext());
    EXPECT_EQ(nullptr, manager.GetClientSSLContext());
}

TEST(TrafficEncryptionManagerTest, CertificatesAndKeysLoadFromPemAndDer)
{
    const CSSLCertificate& own = *vmtest::GetTestCertificates().client.Get();
    // The client's certificate and key are written in both PEM and DER, giving four inputs for the
    // two readers.
    const Bytes certificatePem = ToBytes([&](BIO* bio) { return PEM_write_bio_X509(bio, own.GetCertificate()); });
    const Bytes certificateDer = ToBytes([&](BIO* bio) { return i2d_X509_bio(bio, own.GetCertificate()); });
    const Bytes keyPem = ToBytes([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, own.GetPrivateKey(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    const Bytes keyDer = ToBytes([&](BIO* bio) { return i2d_PrivateKey_bio(bio, own.GetPrivateKey()); });

    // Each encoding must load to a certificate equal to the original. The caller frees the result.
    for (const Bytes* bytes : {&certificatePem, &certificateDer}) {
        X509* loaded =
            CGoTrafficEncryptionManager::LoadCertificateFromMemory(bytes->data(), static_cast<DWORD>(bytes->size()));
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(0, X509_cmp(own.GetCertificate(), loaded));
        X509_free(loaded);
    }
    // EVP_PKEY_eq returns 1 when both keys match.
    for (const Bytes* bytes : {&keyPem, &keyDer}) {
        EVP_PKEY* loaded =
            CGoTrafficEncryptionManager::LoadPrivateKeyFromMemory(bytes->data(), static_cast<DWORD>(bytes->size()));
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(1, EVP_PKEY_eq(own.GetPrivateKey(), loaded));
        EVP_PKEY_free(loaded);
    }
    // A failed PEM attempt leaves nothing in the error queue.
    EXPECT_EQ(0u, ERR_peek_error());
}

TEST(TrafficEncryptionManagerTest, EmptyForeignAndLockedBytesLoadNothing)
{
    const CSSLCertificate& own = *vmtest::GetTestCertificates().client.Get();
    // Seven bytes of plain text, so a length of 7 passes the whole buffer.
    const Bytes garbage{'n', 'o', ' ', 'c', 'e', 'r', 't'};
    const Bytes keyPem = ToBytes([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, own.GetPrivateKey(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    // A key locked with a pass phrase: no prompt on the terminal, just null.
    const std::string phrase = "phrase";
    // The key is encrypted with AES-256-CBC under the phrase. The reader is given no phrase, so it
    // must give up.
    const Bytes lockedKey = ToBytes([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, own.GetPrivateKey(), EVP_aes_256_cbc(),
                                        reinterpret_cast<const unsigned char*>(phrase.data()),
                                        static_cast<int>(phrase.size()), nullptr, nullptr);
    });

    // Null data, zero length, non-certificate text and a PEM private key read as a certificate all
    // give null.
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadCertificateFromMemory(nullptr, 10));
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadCertificateFromMemory(garbage.data(), 0));
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadCertificateFromMemory(garbage.data(), 7));
    EXPECT_EQ(nullptr,
              CGoTrafficEncryptionManager::LoadCertificateFromMemory(keyPem.data(), static_cast<DWORD>(keyPem.size())));
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadPrivateKeyFromMemory(nullptr, 10));
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadPrivateKeyFromMemory(garbage.data(), 7));
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadPrivateKeyFromMemory(lockedKey.data(),
                                                                             static_cast<DWORD>(lockedKey.size())));
    // None of the failed reads leaves an error behind.
    EXPECT_EQ(0u, ERR_peek_error());
}

// Counts calls to FakeLoader so the test can check that a loaded resource is not fetched again.
int g_loads = 0;

// Ids ending in 7 name a resource, those ending in 8 an empty one.
bool FakeLoader(UINT id, const char* type, std::vector<BYTE>& data)
{
    // Every call is counted, including those for other types.
    ++g_loads;
    if (std::string(type) != "VPM") return false;
    if (id % 10 == 7) data = {'s', 'e', 'v', 'e', 'n'};
    if (id % 10 == 8) data.clear();
    // For example, 1017 fills "seven" and returns true, 1018 returns true with no data, and 1019
    // returns false with data untouched.
    return id % 10 == 7 || id % 10 == 8;
}

TEST(TrafficEncryptionManagerTest, ResourcesComeThroughTheRegisteredLoaderAndStay)
{
    // Loaded resources stay for the process, as a module's do: each run of
    // the test asks for ids no run before it loaded.
    static UINT runs = 0;
    // The first run asks for 1007 and the next for 1017. Here seven+1 ends in 8 (empty) and
    // seven+2 ends in 9 (missing).
    const UINT seven = 1007 + 10 * runs++;
    DWORD size = 99;
    // With no loader registered, the load fails and size drops from 99 to 0.
    GoSetResourceDataLoader(nullptr);
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadResourceData(seven, "VPM", &size));
    EXPECT_EQ(0u, size);

    GoSetResourceDataLoader(FakeLoader);
    // The count is reset after registering, so only the loads below are counted.
    g_loads = 0;
    const BYTE* first = CGoTrafficEncryptionManager::LoadResourceData(seven, "VPM", &size);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("seven", std::string(reinterpret_cast<const char*>(first), size));
    // Loaded once; the same bytes at the same place afterwards.
    EXPECT_EQ(first, CGoTrafficEncryptionManager::LoadResourceData(seven, "VPM", nullptr));
    EXPECT_EQ(1, g_loads);

    // A resource the loader returns as empty is treated as absent.
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadResourceData(seven + 1, "VPM", &size));  // empty
    EXPECT_EQ(0u, size);
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadResourceData(seven, "PNG", &size));      // other type
    EXPECT_EQ(nullptr, CGoTrafficEncryptionManager::LoadResourceData(seven + 2, "VPM", &size));  // missing
    // The loader is unregistered so later tests see none.
    GoSetResourceDataLoader(nullptr);
}

TEST(TrafficEncryptionManagerTest, ExplicitStartLoadsTheErrorTexts)
{
    ASSERT_TRUE(GoSSLInitialize());
    // ERR_PACK builds the error code for the SSL library reason. A non-null text shows that the
    // reason strings were loaded.
    EXPECT_NE(nullptr, ERR_reason_error_string(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_NO_CERTIFICATE_ASSIGNED)));
    // After clean-up a new context can still be created.
    GoSSLCleanup();
    // OpenSSL stays usable after the clean-up.
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    EXPECT_NE(nullptr, context.get());
}

}  // namespace
