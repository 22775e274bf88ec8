// covers SeededRsaKeyPair and GenerateSeededRsaKeyBlobs.
#include "EncryptionTestSupport.h"

#include "encryption/base/HashSha1.h"
#include "encryption/base/KeyBlobs.h"
#include "encryption/base/VmHResult.h"
#include "encryption/keys/GenerateSeededRsaKeyBlobs.h"
#include "platform/WinError.h"
#include "platform/crypt/WinCrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace enctest;

namespace {

using Bytes = std::vector<BYTE>;

// The 20-byte seed used throughout. The empty-password test checks that it equals HashSha1 of an
// empty string.
const Bytes kKeyPairSeed = {0xDA, 0x39, 0xA3, 0xEE, 0x5E, 0x6B, 0x4B, 0x0D, 0x32, 0x55,
                            0xBF, 0xEF, 0x95, 0x60, 0x18, 0x90, 0xAF, 0xD8, 0x07, 0x09};

// A failed generation leaves no key, so export stays E_FAIL and GetModulusBits stays 0. A
// zero-length or null seed is refused as an argument, while a key too short to make (8 bits) or
// exponent 1 or 0 fails generation with E_FAIL.
TEST(SeededRsaKeyPair, RefusesWhatCannotMakeAKey)
{
    CSeededRsaKeyPair pair;
    DWORD length = 0;
    // Nothing generated yet: nothing to export.
    EXPECT_EQ(pair.ExportPrivateKeyBlob(nullptr, length), E_FAIL);

    EXPECT_EQ(pair.GenerateFromSeed(kKeyPairSeed.data(), 0, 1024, 65537), VM_E_INVALID_ARG);
    // Pins the numeric value of the code, so any change to the constant fails here.
    EXPECT_EQ(static_cast<DWORD>(VM_E_INVALID_ARG), 0x8023010Bu);
    EXPECT_EQ(pair.GenerateFromSeed(nullptr, 20, 1024, 65537), VM_E_INVALID_ARG);
    EXPECT_EQ(pair.GetModulusBits(), 0u);

    struct Case {
        DWORD bits;
        DWORD exponent;
    };
    for (const Case& c : {Case{8, 65537}, Case{1024, 1}, Case{1024, 0}}) {
        EXPECT_EQ(pair.GenerateFromSeed(kKeyPairSeed.data(), 20, c.bits, c.exponent), E_FAIL)
            << c.bits << " " << c.exponent;
        EXPECT_EQ(pair.ExportPrivateKeyBlob(nullptr, length), E_FAIL);
    }
}

TEST(SeededRsaKeyPair, BlobCarriesTheExponentTheKeyHas)
{
    // Crypto++ makes an even exponent odd rather than refusing it.
    CSeededRsaKeyPair pair;
    // The even exponent is accepted and the key holds 65537. The 596-byte private-key blob is read
    // from bytes 16 to 19, where the public exponent is stored little-endian: 0x00010001 becomes
    // 01 00 01 00.
    ASSERT_EQ(pair.GenerateFromSeed(kKeyPairSeed.data(), 20, 1024, 65536), S_OK);
    EXPECT_EQ(pair.GetPublicExponent(), 65537u);
    DWORD length = 596;
    std::vector<BYTE> blob(length);
    ASSERT_EQ(pair.ExportPrivateKeyBlob(blob.data(), length), S_OK);
    EXPECT_EQ(std::vector<BYTE>(blob.begin() + 16, blob.begin() + 20), (std::vector<BYTE>{1, 0, 1, 0}));
}

TEST(SeededRsaKeyPair, SizeWhoseNumbersDoNotFitTheirFieldsIsNotExported)
{
    // 1000 bits: primes of 500 bits do not fit 62-byte fields.
    CSeededRsaKeyPair pair;
    // The size query still reports a length with ERROR_MORE_DATA; the failure comes only when the
    // numbers are written into their fields.
    ASSERT_EQ(pair.GenerateFromSeed(kKeyPairSeed.data(), 20, 1000, 65537), S_OK);
    DWORD length = 0;
    EXPECT_EQ(pair.ExportPrivateKeyBlob(nullptr, length), HRESULT_FROM_WIN32(ERROR_MORE_DATA));
    Bytes blob(length, 0xCC);
    EXPECT_EQ(pair.ExportPrivateKeyBlob(blob.data(), length), E_FAIL);
}

// The size query's result is ignored; only the length it writes back is used.
Bytes BlobOf(const CSeededRsaKeyPair& pair)
{
    DWORD length = 0;
    pair.ExportPrivateKeyBlob(nullptr, length);
    Bytes blob(length);
    EXPECT_EQ(pair.ExportPrivateKeyBlob(blob.data(), length), S_OK);
    return blob;
}

// The same seed, size and exponent give the same blob, and flipping one seed bit changes it.
// Exponent 3 changes the 128 modulus bytes after the 20-byte header and puts 3 in byte 16.
TEST(SeededRsaKeyPair, KeyIsAFunctionOfSeedSizeAndExponent)
{
    vmplat::crypt::SecureBytes first, again, other;
    SeededRsaKeyBlobStep step = SeededRsaKeyBlobStep::Generate;
    ASSERT_EQ(GenerateSeededRsaKeyBlob(kKeyPairSeed.data(), 20, 1024, 65537, first, step), S_OK);
    ASSERT_EQ(GenerateSeededRsaKeyBlob(kKeyPairSeed.data(), 20, 1024, 65537, again, step), S_OK);
    EXPECT_EQ(first, again);
    Bytes changed = kKeyPairSeed;
    changed[19] ^= 1;
    ASSERT_EQ(GenerateSeededRsaKeyBlob(changed.data(), 20, 1024, 65537, other, step), S_OK);
    EXPECT_NE(first, other);
    ASSERT_EQ(GenerateSeededRsaKeyBlob(kKeyPairSeed.data(), 20, 1024, 3, other, step), S_OK);
    EXPECT_NE(Bytes(first.begin() + 20, first.begin() + 148), Bytes(other.begin() + 20, other.begin() + 148));
    EXPECT_EQ(other[16], 3);

    // A text seed is its bytes without the terminator.
    CSeededRsaKeyPair fromText, fromBytes;
    // The literal is split so that the hex escape \xDF does not swallow the following 'e'. Both
    // spellings are the same five bytes.
    ASSERT_EQ(fromText.GenerateFromSeedString("Gr\xFC\xDF"
                                              "e",
                                              1024, 65537),
              S_OK);
    ASSERT_EQ(fromBytes.GenerateFromSeed(reinterpret_cast<const BYTE*>("Gr\xFC\xDF"
                                                                       "e"),
                                         5, 1024, 65537),
              S_OK);
    EXPECT_EQ(BlobOf(fromText), BlobOf(fromBytes));
    EXPECT_EQ(fromText.GetModulusBits(), 1024u);
    EXPECT_EQ(fromText.GetPublicExponent(), 65537u);
}

// The step out-parameter names where failure happened, and starting it at QuerySize shows it is
// overwritten. 1032 bits give 64-byte fields but 516-bit primes. The blob stays empty either way.
TEST(SeededRsaKeyPair, BlobFailureNamesItsStep)
{
    struct Case {
        const char* name;
        DWORD bits;
        SeededRsaKeyBlobStep step;
    };
    // A size that is no multiple of 16 bits generates, but its primes do not
    // fit the blob's half-width fields.
    const Case cases[] = {
        {"too short to generate", 8, SeededRsaKeyBlobStep::Generate},
        {"fields too narrow to export", 1032, SeededRsaKeyBlobStep::Export},
    };
    for (const Case& c : cases) {
        vmplat::crypt::SecureBytes blob;
        SeededRsaKeyBlobStep step = SeededRsaKeyBlobStep::QuerySize;
        EXPECT_TRUE(FAILED(GenerateSeededRsaKeyBlob(kKeyPairSeed.data(), 20, c.bits, 65537, blob, step))) << c.name;
        EXPECT_EQ(step, c.step) << c.name;
        EXPECT_TRUE(blob.empty()) << c.name;
    }
}

// The seed comes from the CryptoAPI provider's SHA-1 of an empty string. The resulting blob must
// import into that provider as a working key.
TEST(SeededRsaKeyPair, EmptyPasswordStillYieldsAKey)
{
    HCRYPTPROV prov = nullptr;
    ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
    vmplat::crypt::SecureBytes seed;
    ASSERT_EQ(HashSha1(prov, "", seed), S_OK);
    EXPECT_EQ(Bytes(seed.begin(), seed.end()), kKeyPairSeed);  // SHA-1 of no bytes
    vmplat::crypt::SecureBytes blob;
    SeededRsaKeyBlobStep step = SeededRsaKeyBlobStep::Generate;
    ASSERT_EQ(GenerateSeededRsaKeyBlob(seed.data(), static_cast<DWORD>(seed.size()), 1024, 65537, blob, step), S_OK);
    HCRYPTKEY key = nullptr;
    EXPECT_TRUE(CryptImportKey(prov, blob.data(), static_cast<DWORD>(blob.size()), nullptr, 0, &key));
    CryptDestroyKey(key);
    CryptReleaseContext(prov, 0);
}

// There is one result per requested size, in request order, even after a failure. The overall
// result is E_FAIL from the 8-bit entry, and the 0-bit entry is still listed. A zero-length seed
// gives VM_E_INVALID_ARG.
TEST(SeededRsaKeyBlobs, FirstFailureInSizeOrderIsTheResult)
{
    std::vector<SeededRsaKeyBlob> blobs;
    EXPECT_EQ(GenerateSeededRsaKeyBlobs(kKeyPairSeed.data(), 20, {1024, 8, 0}, 65537, blobs), E_FAIL);
    ASSERT_EQ(blobs.size(), 3u);
    EXPECT_EQ(blobs[0].result, S_OK);
    EXPECT_EQ(blobs[0].blob.size(), 596u);
    EXPECT_EQ(blobs[1].result, E_FAIL);
    EXPECT_TRUE(blobs[1].blob.empty());
    EXPECT_EQ(blobs[2].modulusBits, 0u);

    EXPECT_EQ(GenerateSeededRsaKeyBlobs(kKeyPairSeed.data(), 0, {1024}, 65537, blobs), VM_E_INVALID_ARG);
}

// Two key objects derived from one password share the key; one of another
// password cannot open what they wrapped.
class DerivedKeyWrapping : public ::testing::Test {
protected:
    // Two keys are imported from the same password through DerivedPair and BlobOf, and one from
    // another password. Each import is a separate object.
    void SetUp() override
    {
        ASSERT_TRUE(CryptAcquireContextW(&m_prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
        m_owner = Import(Cp1252(L"correct horse battery staple"));
        m_again = Import(Cp1252(L"correct horse battery staple"));
        m_stranger = Import(Cp1252(L"Gr\u00FC\u00DFe2024!"));
    }
    void TearDown() override
    {
        for (HCRYPTKEY key : {m_owner, m_again, m_stranger, m_file}) CryptDestroyKey(key);
        CryptReleaseContext(m_prov, 0);
    }
    HCRYPTKEY Import(const std::string& password)
    {
        const Bytes blob = BlobOf(DerivedPair(password, 0));
        HCRYPTKEY key = nullptr;
        EXPECT_TRUE(CryptImportKey(m_prov, blob.data(), static_cast<DWORD>(blob.size()), nullptr, 0, &key));
        return key;
    }

    HCRYPTPROV m_prov = nullptr;
    HCRYPTKEY m_owner = nullptr, m_again = nullptr, m_stranger = nullptr, m_file = nullptr;
};

TEST_F(DerivedKeyWrapping, FileKeyMovesThroughTheKeyBlobs)
{
    // The high 16 bits of the flags ask for a 256-bit key, and the low bit makes it exportable so
    // it can leave as a plain-text blob.
    ASSERT_TRUE(CryptGenKey(m_prov, CALG_AES_256, 0x01000001u, &m_file));
    CPlainTextKeyBlob plain(CALG_AES_256);
    DWORD length = CPlainTextKeyBlob::kSize;
    ASSERT_TRUE(CryptExportKey(m_file, nullptr, PLAINTEXTKEYBLOB, 0, plain.Data(), &length));
    EXPECT_EQ(length, plain.GetBlobSize());
    BYTE fileKey[32];
    DWORD keyLength = 0;
    ASSERT_EQ(plain.GetKey(keyLength, fileKey), S_OK);
    ASSERT_EQ(keyLength, 32u);

    CSimpleKeyBlob wrapped(CALG_AES_256);
    length = CSimpleKeyBlob::kSize;
    ASSERT_TRUE(CryptExportKey(m_file, m_owner, SIMPLEBLOB, 0, wrapped.Data(), &length));
    // A SIMPLEBLOB is a 12-byte header followed by the file key encrypted to the 1024-bit key's
    // 128-byte width.
    EXPECT_EQ(length, 12u + 128u);

    HCRYPTKEY opened = nullptr;
    // Opening the blob with m_again, a separate import of the same password, shows that the
    // derivation reproduces the owner's private key.
    ASSERT_TRUE(CryptImportKey(m_prov, wrapped.Data(), CSimpleKeyBlob::kSize, m_again, CRYPT_EXPORTABLE, &opened))
        << std::hex << GetLastError();
    CPlainTextKeyBlob back(CALG_AES_256);
    length = CPlainTextKeyBlob::kSize;
    ASSERT_TRUE(CryptExportKey(opened, nullptr, PLAINTEXTKEYBLOB, 0, back.Data(), &length));
    BYTE openedKey[32];
    ASSERT_EQ(back.GetKey(keyLength, openedKey), S_OK);
    EXPECT_EQ(0, std::memcmp(openedKey, fileKey, sizeof fileKey));
    CryptDestroyKey(opened);

    opened = nullptr;
    // The other password's key cannot decrypt the wrapped key, and the import reports
    // NTE_BAD_DATA.
    EXPECT_FALSE(CryptImportKey(m_prov, wrapped.Data(), CSimpleKeyBlob::kSize, m_stranger, 0, &opened));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);

    // The key goes back in through a plain-text blob of exactly its size.
    ASSERT_EQ(back.SetKey(32, fileKey), S_OK);
    // GetBlobSize after SetKey(32, ...) is the length passed to the import, so it must match the
    // 32-byte key.
    ASSERT_TRUE(CryptImportKey(m_prov, back.Data(), back.GetBlobSize(), nullptr, 0, &opened));
    CryptDestroyKey(opened);
}

}  // namespace
