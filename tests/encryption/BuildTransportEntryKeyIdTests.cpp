/*
 * Tests BuildTransportEntryKeyId, which derives a CVmKeyId from a key transport entry using a
 * CryptoAPI provider context. For the type-1 entry the id is the entry's number or its compatible
 * id. For the type-4 entry it is built from the SHA-1 of the key blob and the entry's key length.
 * Each test acquires its own verify-only AES provider and releases it afterwards.
 */
#include "KeyTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/keytransport/BuildTransportEntryKeyId.h"

#include <gtest/gtest.h>

#include <memory>

#include <openssl/evp.h>

using namespace enctest;

namespace {

class BuildTransportEntryKeyIdTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CryptAcquireContextW(&m_provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    }
    void TearDown() override { CryptReleaseContext(m_provider, 0); }

    HCRYPTPROV m_provider = nullptr;
};

TEST_F(BuildTransportEntryKeyIdTest, NumberFormOfTheIdOrCompatibleId)
{
    const std::unique_ptr<CPvVpKeyTransportEntry> entry(NewKeyEntry(10, 1, {1, 2, 3}));
    entry->SetCompatibleId(20);
    CVmKeyId id;
    ASSERT_EQ(BuildTransportEntryKeyId(m_provider, *entry, false, id), S_OK);
    EXPECT_EQ(id, CVmKeyId(10));
    ASSERT_EQ(BuildTransportEntryKeyId(m_provider, *entry, true, id), S_OK);
    EXPECT_EQ(id, CVmKeyId(20));

    entry->SetCompatibleId(0);
    // A compatible id of 0 counts as absent: VM_E_NOT_FOUND, with id left at its previous value
    // 20.
    EXPECT_EQ(BuildTransportEntryKeyId(m_provider, *entry, true, id), VM_E_NOT_FOUND);
    EXPECT_EQ(id, CVmKeyId(20));

    entry->SetStatus(0x08000000);
    // With this status set, the call is refused with E_ACCESSDENIED, again without touching id.
    EXPECT_EQ(BuildTransportEntryKeyId(m_provider, *entry, false, id), E_ACCESSDENIED);
    EXPECT_EQ(id, CVmKeyId(20));
}

TEST_F(BuildTransportEntryKeyIdTest, MobileEntryIsNamedByItsBlobsSha1)
{
    const Bytes blob = {0xDE, 0xAD, 0xBE, 0xEF};
    Bytes sha1(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // The expected hash is computed separately with OpenSSL, so it does not depend on the code
    // under test.
    EVP_Digest(blob.data(), blob.size(), sha1.data(), &length, EVP_sha1(), nullptr);
    sha1.resize(length);

    const std::unique_ptr<CPvVpKeyTransportEntry> entry(NewKeyEntry(10, 4, blob));
    CVmKeyId id;
    ASSERT_EQ(BuildTransportEntryKeyId(m_provider, *entry, false, id), S_OK);
    // A new entry has key length 1024, which becomes part of the id alongside the hash.
    EXPECT_EQ(id, CVmKeyId(1, 1024, sha1.data()));
    EXPECT_EQ(id.GetSize(), 20);

    entry->SetLength(2048);
    ASSERT_EQ(BuildTransportEntryKeyId(m_provider, *entry, false, id), S_OK);
    EXPECT_EQ(id, CVmKeyId(1, 2048, sha1.data()));
    // The same hash gives a 20-byte id at length 1024 but a 27-byte id at length 2048.
    EXPECT_EQ(id.GetSize(), 27);

    // The hash runs on the caller's context.
    EXPECT_TRUE(FAILED(BuildTransportEntryKeyId(nullptr, *entry, false, id)));
}

}  // namespace
