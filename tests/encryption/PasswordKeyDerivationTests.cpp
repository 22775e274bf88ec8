// covers GenerateSeededRsaKeyBlobs: the key pairs a password gives, pinned.
#include "EncryptionTestSupport.h"

#include "encryption/keys/GenerateSeededRsaKeyBlobs.h"
#include "platform/WinError.h"
#include "platform/crypt/WinCrypt.h"

#include <gtest/gtest.h>

#include <vector>

#include <openssl/bn.h>

using namespace enctest;

namespace {

using Bytes = std::vector<BYTE>;

// SHA-1 of the modulus as the PRIVATEKEYBLOB holds it (least significant byte
// first). These keys open users' files: a library or code change that alters
// them must fail here, never reach a release.
struct ModulusPin {
    const wchar_t* password;
    std::array<const char*, 3> modulusSha1;  // 1024, 2048, 4096 bits
};

const ModulusPin kModulusPins[] = {
    {L"Gr\u00FC\u00DFe2024!",
     {"d2e71d220a176312a7ccfa9cd139e5686c5af3ea", "86a5648ef192ed2408c7e0b2c995bbd7734a682a",
      "252d01d908735249fac20d579536a95b64700dea"}},
    {L"correct horse battery staple",
     {"c2a0d41f02bcf9f69d9dc1a252080841b876a35d", "8e040aba812941954cec77024ccfaf947af6a441",
      "a762062812a550b86877a86ee0bd6686d053cf81"}},
};

constexpr std::array<DWORD, 3> kBlobSizes = {596, 1172, 2324};

Bytes Export(const CSeededRsaKeyPair& pair)
{
    DWORD length = 0;
    EXPECT_EQ(pair.ExportPrivateKeyBlob(nullptr, length), HRESULT_FROM_WIN32(ERROR_MORE_DATA));
    Bytes blob(length);
    EXPECT_EQ(pair.ExportPrivateKeyBlob(blob.data(), length), S_OK);
    return blob;
}

bool IsPrime(const BYTE* littleEndian, DWORD size)
{
    BIGNUM* bn = BN_lebin2bn(littleEndian, static_cast<int>(size), nullptr);
    BN_CTX* ctx = BN_CTX_new();
    const bool prime = BN_check_prime(bn, ctx, nullptr) == 1;
    BN_CTX_free(ctx);
    BN_free(bn);
    return prime;
}

TEST(PasswordKeyDerivation, PasswordReachesTheKeysAsCp1252Bytes)
{
    EXPECT_EQ(Cp1252(kModulusPins[0].password),
              "Gr\xFC\xDF"
              "e2024!");
}

TEST(PasswordKeyDerivation, DerivedKeysArePinned)
{
    for (const ModulusPin& pin : kModulusPins) {
        const std::string password = Cp1252(pin.password);
        for (std::size_t i = 0; i < kLoginSizes.size(); ++i) {
            const DWORD bits = kLoginSizes[i];
            const CSeededRsaKeyPair& pair = DerivedPair(password, i);

            // The size query, and a buffer one byte short.
            DWORD length = 0;
            EXPECT_EQ(pair.ExportPrivateKeyBlob(nullptr, length), MakeHResult(0x800700EAu));
            EXPECT_EQ(length, kBlobSizes[i]);
            Bytes blob(kBlobSizes[i], 0xCC);
            length = kBlobSizes[i] - 1;
            EXPECT_EQ(pair.ExportPrivateKeyBlob(blob.data(), length), MakeHResult(0x800700EAu));
            EXPECT_EQ(length, kBlobSizes[i]);
            EXPECT_EQ(blob[0], 0xCC);
            ASSERT_EQ(pair.ExportPrivateKeyBlob(blob.data(), length), S_OK);

            const Bytes header(blob.begin(), blob.begin() + 20);
            EXPECT_EQ(header, (Bytes{7,
                                     2,
                                     0,
                                     0,
                                     0x00,
                                     0xA4,
                                     0,
                                     0,
                                     'R',
                                     'S',
                                     'A',
                                     '2',
                                     static_cast<BYTE>(bits),
                                     static_cast<BYTE>(bits >> 8),
                                     0,
                                     0,
                                     0x01,
                                     0x00,
                                     0x01,
                                     0x00}));
            const std::string modulus = Sha1Hex(blob.data() + 20, bits / 8);
            EXPECT_EQ(modulus, pin.modulusSha1[i]) << bits;
            // Checked by another library: the factors are primes of half the size.
            for (std::size_t f = 0; f < 2; ++f) {
                const BYTE* factor = blob.data() + 20 + bits / 8 + f * (bits / 16);
                EXPECT_TRUE(IsPrime(factor, bits / 16)) << bits << " factor " << f;
                EXPECT_GE(factor[bits / 16 - 1], 0x80) << bits << " factor " << f;
            }

            // The blob is a key pair CryptoAPI takes.
            HCRYPTPROV prov = nullptr;
            ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
            HCRYPTKEY key = nullptr;
            EXPECT_TRUE(CryptImportKey(prov, blob.data(), length, nullptr, 0, &key)) << std::hex << GetLastError();
            BYTE keyLen[4] = {};
            DWORD keyLenSize = sizeof keyLen;
            EXPECT_TRUE(CryptGetKeyParam(key, KP_KEYLEN, keyLen, &keyLenSize, 0));
            EXPECT_EQ(keyLen[0] | keyLen[1] << 8, static_cast<int>(bits));
            CryptDestroyKey(key);
            CryptReleaseContext(prov, 0);
        }
    }
}

TEST(PasswordKeyDerivation, ConcurrentDerivationEqualsSequential)
{
    const std::string password = Cp1252(kModulusPins[1].password);
    const auto& seed = SeedOf(password);
    std::vector<SeededRsaKeyBlob> blobs;
    ASSERT_EQ(
        GenerateSeededRsaKeyBlobs(seed.data(), static_cast<DWORD>(seed.size()),
                                  {kLoginSizes.begin(), kLoginSizes.end()}, CSeededRsaKeyPair::kPublicExponent, blobs),
        S_OK);
    ASSERT_EQ(blobs.size(), kLoginSizes.size());
    for (std::size_t i = 0; i < kLoginSizes.size(); ++i) {
        EXPECT_EQ(blobs[i].modulusBits, kLoginSizes[i]);
        EXPECT_EQ(blobs[i].result, S_OK);
        EXPECT_EQ(Bytes(blobs[i].blob.begin(), blobs[i].blob.end()), Export(DerivedPair(password, i)))
            << kLoginSizes[i];
    }
}

}  // namespace
