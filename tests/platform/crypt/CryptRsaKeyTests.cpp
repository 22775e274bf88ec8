// covers CryptRsaKey with its blobs (CryptImportKey, CryptExportKey) and the key calls of CryptKeyApi.
#include "CryptTestSupport.h"

#include <cstddef>

#include <openssl/evp.h>

using namespace crypttest;

namespace {

// A 32-byte AES-256 key that several tests wrap and unwrap.
const Bytes kAesKey = FromHex("603e01f07fb708a8cd9928c3910cfcdb4f14896a908d0f7920f142acd9071d5f");

// Two 1024-bit key pairs made once per test program, with their PRIVATEKEYBLOBs.
class RsaKeyTest : public ::testing::Test {
protected:
    // Generating a key pair is slow, so the two pairs are made once and shared by every TEST_F.
    // The upper 16 bits of the flags give the size, 1024. A failed ASSERT returns from this
    // function early and leaves the later slots empty.
    static void SetUpTestSuite()
    {
        s_prov = new Provider;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(CryptGenKey(s_prov->Get(), CALG_RSA_KEYX, (1024u << 16) | CRYPT_EXPORTABLE, &s_keys[i]))
                << std::hex << GetLastError();
            s_blobs[i] = new Bytes(ExportBlob(s_keys[i], nullptr, PRIVATEKEYBLOB));
        }
    }
    // The keys are destroyed before the provider they came from is deleted.
    static void TearDownTestSuite()
    {
        for (int i = 0; i < 2; ++i) {
            CryptDestroyKey(s_keys[i]);
            delete s_blobs[i];
        }
        delete s_prov;
    }

    static HCRYPTKEY KeyA() { return s_keys[0]; }
    static HCRYPTKEY KeyB() { return s_keys[1]; }
    static const Bytes& BlobA() { return *s_blobs[0]; }

    // Imports a plain session key into m_session and returns its handle, which m_session still
    // owns.
    HCRYPTKEY ImportSession(ALG_ID alg, const Bytes& keyBytes)
    {
        const Bytes blob = PlainTextBlob(alg, keyBytes);
        EXPECT_TRUE(CryptImportKey(m_prov.Get(), blob.data(), static_cast<DWORD>(blob.size()), nullptr,
                                   CRYPT_EXPORTABLE, m_session.Out()));
        return m_session.Get();
    }

    // static inline members need no definition outside the class; they are pointers so that
    // SetUpTestSuite can create them and TearDownTestSuite can free them.
    static inline Provider* s_prov = nullptr;
    static inline HCRYPTKEY s_keys[2] = {};
    static inline Bytes* s_blobs[2] = {};
    // A provider and a session key for each test, apart from the shared pairs.
    Provider m_prov;
    Key m_session;
};

TEST(RsaBlobLayout, StructuresAreCryptoApisByteForByte)
{
    // Blobs are read and written through these structs, so any padding would shift every field
    // that follows it.
    EXPECT_EQ(sizeof(BLOBHEADER), 8u);
    EXPECT_EQ(offsetof(BLOBHEADER, bType), 0u);
    EXPECT_EQ(offsetof(BLOBHEADER, bVersion), 1u);
    EXPECT_EQ(offsetof(BLOBHEADER, reserved), 2u);
    EXPECT_EQ(offsetof(BLOBHEADER, aiKeyAlg), 4u);
    EXPECT_EQ(sizeof(RSAPUBKEY), 12u);
    EXPECT_EQ(offsetof(RSAPUBKEY, magic), 0u);
    EXPECT_EQ(offsetof(RSAPUBKEY, bitlen), 4u);
    EXPECT_EQ(offsetof(RSAPUBKEY, pubexp), 8u);
    const BYTE rsa1[] = {'R', 'S', 'A', '1'};
    const BYTE rsa2[] = {'R', 'S', 'A', '2'};
    // Each magic value is its four ASCII letters read as a little-endian DWORD.
    EXPECT_EQ(Le32(rsa1), RSA1_MAGIC);
    EXPECT_EQ(Le32(rsa2), RSA2_MAGIC);
}

TEST_F(RsaKeyTest, PrivateBlobHoldsTheKeyPairAtItsOffsets)
{
    const Bytes& blob = BlobA();
    // 596 = 8-byte header + 12-byte RSAPUBKEY + 128-byte modulus + five 64-byte fields (two
    // primes, two exponents, coefficient) + 128-byte private exponent.
    ASSERT_EQ(blob.size(), 596u);
    EXPECT_EQ(ToHex(Bytes(blob.begin(), blob.begin() + 20)), "0702000000a40000525341320004000001000100");
    // Every number read from its documented place makes a sound key pair.
    EvpKey evp = EvpFromPrivateBlob(blob);
    ASSERT_TRUE(evp);
    // EVP_PKEY_pairwise_check tests that the private half belongs to the public half, and returns
    // 1 when it does.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, evp.get(), nullptr);
    EXPECT_EQ(EVP_PKEY_pairwise_check(ctx), 1);
    EVP_PKEY_CTX_free(ctx);

    BYTE dword[4];
    DWORD len = sizeof dword;
    ASSERT_TRUE(CryptGetKeyParam(KeyA(), KP_KEYLEN, dword, &len, 0));
    EXPECT_EQ(Le32(dword), 1024u);

    // The public blob: the same header fields with "RSA1", then the modulus.
    const Bytes pub = ExportBlob(KeyA(), nullptr, PUBLICKEYBLOB);
    // 148 = 20 header bytes + 128 modulus bytes.
    ASSERT_EQ(pub.size(), 148u);
    EXPECT_EQ(ToHex(Bytes(pub.begin(), pub.begin() + 20)), "0602000000a40000525341310004000001000100");
    // The modulus in the public blob is the same bytes 20 to 147 of the private blob.
    EXPECT_EQ(Bytes(pub.begin() + 20, pub.end()), Bytes(blob.begin() + 20, blob.begin() + 148));
}

TEST_F(RsaKeyTest, ImportedPrivateBlobExportsIdentically)
{
    Key exportable;
    ASSERT_TRUE(CryptImportKey(m_prov.Get(), BlobA().data(), static_cast<DWORD>(BlobA().size()), nullptr,
                               CRYPT_EXPORTABLE, exportable.Out()))
        << std::hex << GetLastError();
    // The two blobs are byte-for-byte equal, so no field is lost or reordered on the way in and
    // back out.
    EXPECT_EQ(ExportBlob(exportable.Get(), nullptr, PRIVATEKEYBLOB), BlobA());

    // Imported without CRYPT_EXPORTABLE, the private half stays inside.
    Key locked;
    ASSERT_TRUE(
        CryptImportKey(m_prov.Get(), BlobA().data(), static_cast<DWORD>(BlobA().size()), nullptr, 0, locked.Out()));
    DWORD len = 0;
    // Even the size query fails: the private half cannot be exported at all.
    EXPECT_FALSE(CryptExportKey(locked.Get(), nullptr, PRIVATEKEYBLOB, 0, nullptr, &len));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
    // The public half stays exportable and matches the original key's public half.
    EXPECT_EQ(ExportBlob(locked.Get(), nullptr, PUBLICKEYBLOB), ExportBlob(KeyA(), nullptr, PUBLICKEYBLOB));
}

TEST_F(RsaKeyTest, DamagedPrivateBlobsAreRefused)
{
    struct Case {
        const char* what;
        std::size_t offset;  // byte to change, or the size to cut to
        BYTE value;
        bool cut;
        DWORD error;
    };
    // Offsets follow the layout. 12 is the low byte of bitlen, so 1024 ^ 8 gives 1032. 16 is the
    // low byte of pubexp, and flipping its low bit makes an odd exponent even. 20 + 128 is the
    // first byte of the first prime. Cutting to 595 drops the last byte of 596.
    const Case cases[] = {
        {"magic RSA1 in a private blob", 11, '1', false, NTE_BAD_DATA},
        {"signature algorithm", 5, 0x24, false, NTE_BAD_ALGID},
        {"version", 1, 3, false, NTE_BAD_VER},
        {"unknown blob type", 0, 9, false, NTE_BAD_TYPE},
        {"even exponent", 16, 0x01, false, NTE_BAD_DATA},
        {"prime not a factor", 20 + 128, 0x55, false, NTE_BAD_DATA},
        {"bit length not a multiple of 16", 12, 0x08, false, NTE_BAD_DATA},
        {"truncated", 595, 0, true, NTE_BAD_DATA},
    };
    // Each case works on a fresh copy: it either XORs value into one byte or, when cut is set,
    // resizes the blob to offset bytes.
    for (const Case& c : cases) {
        Bytes blob = BlobA();
        if (c.cut) {
            blob.resize(c.offset);
        } else {
            blob[c.offset] ^= c.value;
        }
        Key key;
        EXPECT_FALSE(CryptImportKey(m_prov.Get(), blob.data(), static_cast<DWORD>(blob.size()), nullptr, 0, key.Out()))
            << c.what;
        // Each damage must be reported with its own code, not with a general failure.
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST_F(RsaKeyTest, SimpleBlobIsPkcs1WrappingWrittenLeastSignificantByteFirst)
{
    ImportSession(CALG_AES_256, kAesKey);
    const Bytes blob = ExportBlob(m_session.Get(), KeyA(), SIMPLEBLOB);
    // An 8-byte BLOBHEADER and the 4-byte algorithm of the wrapping key come first, then one area
    // as long as the 128-byte modulus.
    ASSERT_EQ(blob.size(), 12u + 128u);
    EXPECT_EQ(ToHex(Bytes(blob.begin(), blob.begin() + 12)), "010200001066000000a40000");

    // Plain OpenSSL opens the area once its bytes are turned round.
    EvpKey evp = EvpFromPrivateBlob(BlobA());
    Bytes plain;
    // The blob stores the area least significant byte first, while OpenSSL takes it most
    // significant byte first; hence Reversed.
    ASSERT_TRUE(EvpDecrypt(evp.get(), Reversed(Bytes(blob.begin() + 12, blob.end())), plain));
    EXPECT_EQ(plain, kAesKey);
    // Padding is random: wrapping twice differs.
    EXPECT_NE(ExportBlob(m_session.Get(), KeyA(), SIMPLEBLOB), blob);
}

TEST_F(RsaKeyTest, KeysWrappedByOpenSslUnwrapInTheStandIn)
{
    // A 24-byte 3DES key.
    const Bytes desKey = FromHex("0123456789abcdef23456789abcdef01456789abcdef0123");
    EvpKey evp = EvpFromPrivateBlob(BlobA());
    struct Case {
        ALG_ID alg;
        Bytes key;
    };
    for (const Case& c : {Case{CALG_AES_256, kAesKey}, Case{CALG_3DES, desKey}}) {
        // A blob with the whole 2048-byte area, as the file-key code passes
        // it: only the modulus' length of it is read.
        Bytes area = Reversed(EvpEncrypt(evp.get(), c.key));
        // The 128 wrapped bytes are reversed before the resize, so they stay at the start and the
        // zeros follow them.
        area.resize(2048, 0);
        const Bytes blob = SimpleBlob(c.alg, area);
        Key session;
        ASSERT_TRUE(CryptImportKey(m_prov.Get(), blob.data(), static_cast<DWORD>(blob.size()), KeyA(), CRYPT_EXPORTABLE,
                                   session.Out()))
            << std::hex << GetLastError();
        // Exported as plain text, the unwrapped key must equal a blob made straight from the key
        // bytes.
        EXPECT_EQ(ExportBlob(session.Get(), nullptr, PLAINTEXTKEYBLOB), PlainTextBlob(c.alg, c.key));
    }
}

TEST_F(RsaKeyTest, UnwrappingFailsForAWrongKeyOrAWrongLength)
{
    ImportSession(CALG_AES_256, kAesKey);
    const Bytes blob = ExportBlob(m_session.Get(), KeyA(), SIMPLEBLOB);
    Key wrong;
    // KeyB's private half cannot open a wrapping made with KeyA, so the call fails with bad data
    // and makes no handle.
    EXPECT_FALSE(CryptImportKey(m_prov.Get(), blob.data(), static_cast<DWORD>(blob.size()), KeyB(), 0, wrong.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    EXPECT_EQ(wrong.Get(), nullptr);

    // A sound wrapping of a message that is not a key of the algorithm.
    EvpKey evp = EvpFromPrivateBlob(BlobA());
    struct Case {
        ALG_ID alg;
        std::size_t length;
    };
    // AES-256 needs exactly 32 bytes and 3DES needs 24, so lengths 31, 33, 32 and the empty
    // message are all refused, even though each decrypts cleanly.
    for (const Case& c : {Case{CALG_AES_256, 31}, Case{CALG_AES_256, 33}, Case{CALG_3DES, 32}, Case{CALG_3DES, 0}}) {
        const Bytes simple = SimpleBlob(c.alg, Reversed(EvpEncrypt(evp.get(), Bytes(c.length, 0x42))));
        Key key;
        EXPECT_FALSE(
            CryptImportKey(m_prov.Get(), simple.data(), static_cast<DWORD>(simple.size()), KeyA(), 0, key.Out()))
            << c.length;
        EXPECT_EQ(GetLastError(), NTE_BAD_DATA) << c.length;
    }

    // An area shorter than the modulus.
    const Bytes cut(blob.begin(), blob.end() - 1);
    Key key;
    EXPECT_FALSE(CryptImportKey(m_prov.Get(), cut.data(), static_cast<DWORD>(cut.size()), KeyA(), 0, key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
}

TEST_F(RsaKeyTest, EncryptWithTheExchangeKeyWrapsShortSecrets)
{
    // The file-key code wraps [length][key] in a 2048-byte buffer.
    Bytes buffer(2048, 0);
    // The first byte holds the key length, 32, so the secret is 33 bytes.
    buffer[0] = 32;
    std::copy(kAesKey.begin(), kAesKey.end(), buffer.begin() + 1);
    const Bytes secret(buffer.begin(), buffer.begin() + 33);

    DWORD len = 33;
    // A buffer length of 127 is one byte short of the 128-byte result: the call fails, sets
    // ERROR_MORE_DATA and reports 128 in len.
    EXPECT_FALSE(CryptEncrypt(KeyA(), nullptr, TRUE, 0, buffer.data(), &len, 127));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(len, 128u);
    len = 33;
    // With 2048 bytes of room, the 33 bytes become one 128-byte block written over the start of
    // buffer.
    ASSERT_TRUE(CryptEncrypt(KeyA(), nullptr, TRUE, 0, buffer.data(), &len, 2048)) << std::hex << GetLastError();
    ASSERT_EQ(len, 128u);
    const Bytes wrapped(buffer.begin(), buffer.begin() + 128);

    EvpKey evp = EvpFromPrivateBlob(BlobA());
    Bytes plain;
    ASSERT_TRUE(EvpDecrypt(evp.get(), Reversed(wrapped), plain));
    EXPECT_EQ(plain, secret);

    Bytes copy = wrapped;
    len = 128;
    // Decrypting in place gives back the 33-byte secret and sets len to its length.
    ASSERT_TRUE(CryptDecrypt(KeyA(), nullptr, TRUE, 0, copy.data(), &len));
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + len), secret);

    copy = wrapped;
    len = 128;
    EXPECT_FALSE(CryptDecrypt(KeyB(), nullptr, TRUE, 0, copy.data(), &len));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    // A failed decrypt leaves the buffer as it was.
    EXPECT_EQ(copy, wrapped);

    // PKCS#1 leaves room for 128 - 11 bytes.
    len = 118;
    EXPECT_FALSE(CryptEncrypt(KeyA(), nullptr, TRUE, 0, buffer.data(), &len, 2048));
    EXPECT_EQ(GetLastError(), NTE_BAD_LEN);
}

TEST_F(RsaKeyTest, PublicKeyWrapsButCannotUnwrap)
{
    // A public-only key, imported from the exported public blob.
    const Bytes pubBlob = ExportBlob(KeyA(), nullptr, PUBLICKEYBLOB);
    Key pub;
    ASSERT_TRUE(
        CryptImportKey(m_prov.Get(), pubBlob.data(), static_cast<DWORD>(pubBlob.size()), nullptr, 0, pub.Out()));
    ImportSession(CALG_3DES, FromHex("0123456789abcdef23456789abcdef01456789abcdef0123"));
    // Wrapping needs only the public half.
    const Bytes blob = ExportBlob(m_session.Get(), pub.Get(), SIMPLEBLOB);
    Key unwrapped;
    // KeyA holds the matching private half, so it opens the wrapping.
    ASSERT_TRUE(CryptImportKey(m_prov.Get(), blob.data(), static_cast<DWORD>(blob.size()), KeyA(), 0, unwrapped.Out()));

    EXPECT_FALSE(
        CryptImportKey(m_prov.Get(), blob.data(), static_cast<DWORD>(blob.size()), pub.Get(), 0, unwrapped.Out()));
    // With no private half, the public key cannot unwrap.
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
    DWORD len = 0;
    EXPECT_FALSE(CryptExportKey(pub.Get(), nullptr, PRIVATEKEYBLOB, 0, nullptr, &len));
    // A missing private half gives NTE_BAD_KEY, while a private half that is present but not
    // exportable gives NTE_BAD_KEY_STATE.
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
}

TEST(RsaKeyGen, RefusesSizesWhoseBlobFieldsWouldNotBeWhole)
{
    Provider prov;
    Key key;
    // With 1032 bits the prime fields would be bitlen / 16 = 64.5 bytes, so that size is refused;
    // 256 bits is refused with the same error.
    EXPECT_FALSE(CryptGenKey(prov.Get(), CALG_RSA_KEYX, (1032u << 16), key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    EXPECT_FALSE(CryptGenKey(prov.Get(), CALG_RSA_KEYX, (256u << 16), key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    // The engine's trial key: 1024 bits, not exportable.
    ASSERT_TRUE(CryptGenKey(prov.Get(), CALG_RSA_KEYX, 0x04000000u, key.Out()));
    DWORD len = 0;
    EXPECT_FALSE(CryptExportKey(key.Get(), nullptr, PRIVATEKEYBLOB, 0, nullptr, &len));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
}

}  // namespace

// A duplicate of an exchange key is a separate handle that keeps working after the original is
// destroyed; a session key cannot be duplicated.
TEST_F(RsaKeyTest, ADuplicatedExchangeKeyOutlivesTheOriginalAndSessionKeysAreNotDuplicated)
{
    HCRYPTKEY original = nullptr;
    ASSERT_TRUE(
        CryptImportKey(m_prov.Get(), BlobA().data(), static_cast<DWORD>(BlobA().size()), nullptr, 0, &original));
    Key duplicate;
    ASSERT_TRUE(CryptDuplicateKey(original, nullptr, 0, duplicate.Out())) << std::hex << GetLastError();
    EXPECT_NE(duplicate.Get(), original);

    Bytes buffer(2048, 0);
    buffer[0] = 32;
    std::copy(kAesKey.begin(), kAesKey.end(), buffer.begin() + 1);
    DWORD len = 33;
    // The original wraps the 33-byte secret into the first 128 bytes of buffer.
    ASSERT_TRUE(CryptEncrypt(original, nullptr, TRUE, 0, buffer.data(), &len, 2048));
    ASSERT_TRUE(CryptDestroyKey(original));
    // The destroyed handle is gone; the duplicate still opens what it wrapped.
    len = 128;
    Bytes copy(buffer.begin(), buffer.begin() + 128);
    EXPECT_FALSE(CryptDecrypt(original, nullptr, TRUE, 0, copy.data(), &len));
    ASSERT_TRUE(CryptDecrypt(duplicate.Get(), nullptr, TRUE, 0, copy.data(), &len));
    // Decryption sets len to the 33 bytes of the secret, whose last 32 are the AES key.
    EXPECT_EQ(len, 33u);
    EXPECT_EQ(Bytes(copy.begin() + 1, copy.begin() + 33), kAesKey);

    HCRYPTKEY sessionCopy = nullptr;
    // Duplicating a session key is refused with NTE_BAD_TYPE.
    EXPECT_FALSE(CryptDuplicateKey(ImportSession(CALG_AES_256, kAesKey), nullptr, 0, &sessionCopy));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_TYPE));
    DWORD reserved = 0;
    // The reserved pointer must be null; a non-null one is rejected even for a key that can be
    // duplicated.
    EXPECT_FALSE(CryptDuplicateKey(duplicate.Get(), &reserved, 0, &sessionCopy));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
