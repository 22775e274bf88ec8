/*
 * Checks HashSha1 and HashSha1Bytes against an independent SHA-1 (Sha1Hex), using a crypto
 * provider acquired in SetUp and released in TearDown for each test. The texts include an empty
 * string, an embedded NUL and CP1252 bytes, showing that exactly size() bytes are hashed with no
 * terminator. A fixed digest of "abc" ties the result to standard SHA-1, and a released provider
 * shows how a failing call is reported.
 */
#include "encryption/base/HashSha1.h"

#include "EncryptionTestSupport.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

using namespace enctest;

namespace {

class HashSha1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CRYPT_VERIFYCONTEXT needs no key container and CRYPT_SILENT forbids any UI, so the
        // fixture runs unattended.
        ASSERT_TRUE(CryptAcquireContextW(&m_prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
    }
    void TearDown() override { CryptReleaseContext(m_prov, 0); }
    HCRYPTPROV m_prov = nullptr;
};

TEST_F(HashSha1Test, HashesTheTextsBytesWithoutTerminator)
{
    // The three-argument constructor keeps the NUL inside; a plain literal would stop at it and
    // hash only "a".
    const std::string texts[] = {"abc", "", std::string("a\0b", 3), Cp1252(L"Gr\u00FC\u00DFe2024!")};
    for (const std::string& text : texts) {
        vmplat::crypt::SecureBytes value;
        ASSERT_EQ(HashSha1(m_prov, text, value), S_OK);
        EXPECT_EQ(Hex(value.data(), value.size()), Sha1Hex(reinterpret_cast<const BYTE*>(text.data()), text.size()));
    }
    vmplat::crypt::SecureBytes value;
    ASSERT_EQ(HashSha1(m_prov, "abc", value), S_OK);
    EXPECT_EQ(Hex(value.data(), value.size()), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // The bytes variant, as the key id hashes the password hash.
    vmplat::crypt::SecureBytes twice;
    // Hashes the 20-byte digest of "abc" again, checking the bytes variant on non-text input.
    ASSERT_EQ(HashSha1Bytes(m_prov, value.data(), static_cast<DWORD>(value.size()), twice), S_OK);
    EXPECT_EQ(Hex(twice.data(), twice.size()), Sha1Hex(value.data(), value.size()));
}

TEST_F(HashSha1Test, FailingCryptoApiLeavesNoValue)
{
    HCRYPTPROV dead = nullptr;
    ASSERT_TRUE(CryptAcquireContextW(&dead, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    ASSERT_TRUE(CryptReleaseContext(dead, 0));
    // The value is prefilled with 20 bytes so the empty check below proves the failed call clears
    // its output rather than leaving old bytes.
    vmplat::crypt::SecureBytes value(20, 0x11);
    EXPECT_EQ(HashSha1(dead, "abc", value), HRESULT_FROM_WIN32(NTE_BAD_UID));
    EXPECT_EQ(HRESULT_FROM_WIN32(NTE_BAD_UID), MakeHResult(0x80090001u));
    EXPECT_TRUE(value.empty());
}

}  // namespace
