// covers RC4 keys and CryptDeriveKey, and the base provider they come with.
#include "CryptTestSupport.h"

#include "platform/crypt/CryptRc4Key.h"

using namespace crypttest;

namespace {

// Every derivation test hashes this with MD5, so each derived key starts from the same digest.
const std::string kPassPhrase = "E4B9FCAD-DBE3-7c52-AF81-CB47036EA529";

// A hash of the text on the provider, to derive from.
class Md5Hash {
public:
    // ASSERT cannot return from a constructor, so failures are EXPECTs and the test carries on to
    // report the later calls.
    Md5Hash(HCRYPTPROV provider, const std::string& text)
    {
        EXPECT_TRUE(CryptCreateHash(provider, CALG_MD5, nullptr, 0, &m_h)) << std::hex << GetLastError();
        EXPECT_TRUE(CryptHashData(m_h, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), 0));
    }
    // Destroys the hash on scope exit; copying is deleted so that the hash is destroyed only once.
    ~Md5Hash() { CryptDestroyHash(m_h); }
    Md5Hash(const Md5Hash&) = delete;
    Md5Hash& operator=(const Md5Hash&) = delete;
    HCRYPTHASH Get() const { return m_h; }

private:
    HCRYPTHASH m_h = nullptr;
};

// Encrypts in place with the buffer length equal to the data length; a stream cipher adds no
// bytes, so len must come back unchanged.
Bytes Encrypt(HCRYPTKEY key, Bytes data, BOOL final)
{
    DWORD len = static_cast<DWORD>(data.size());
    EXPECT_TRUE(CryptEncrypt(key, nullptr, final, 0, data.data(), &len, len)) << std::hex << GetLastError();
    EXPECT_EQ(len, data.size());
    return data;
}

struct Rfc6229Case {
    const char* key;
    const char* firstKeyStream;  // offset 0, 16 bytes
};

// RFC 6229, test vectors for the 40-bit and the 128-bit key.
const Rfc6229Case kRfc6229[] = {
    {"0102030405", "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97"},
};

TEST(CryptRc4Test, KeyStreamMatchesRfc6229)
{
    for (const Rfc6229Case& c : kRfc6229) {
        const Bytes key = FromHex(c.key);
        std::shared_ptr<vmplat::crypt::CryptRc4Key> rc4;
        // Create returns 0 on success and hands the key back through rc4.
        ASSERT_EQ(vmplat::crypt::CryptRc4Key::Create(key.data(), static_cast<DWORD>(key.size()), 40, false, rc4), 0u);
        // A zero plaintext makes the output the key stream itself, so it can be compared with the
        // published first 16 bytes.
        Bytes data(16, 0);
        DWORD len = 16;
        // false makes this a call that is not final.
        ASSERT_EQ(rc4->Encrypt(false, data.data(), &len, len), 0u);
        EXPECT_EQ(ToHex(data), c.firstKeyStream) << c.key;
    }
}

TEST(CryptRc4Test, BaseProviderDerivesA40BitKeyWithZeroSalt)
{
    Provider provider(PROV_RSA_FULL, MS_DEF_PROV_W);
    Md5Hash hash(provider.Get(), kPassPhrase);
    Key key;
    ASSERT_TRUE(CryptDeriveKey(provider.Get(), CALG_RC4, hash.Get(), CRYPT_EXPORTABLE, key.Out()))
        << std::hex << GetLastError();

    // MD5 22c479a098..., so the RC4 key is 22c479a098 and eleven zero bytes.
    EXPECT_EQ(ToHex(Encrypt(key.Get(), Bytes(16, 0), TRUE)), "6bdb0a4f801422ed6fbced91d51145aa");
    // KP_KEYLEN reports the key length in bits: 40 on the base provider when no length is asked
    // for.
    DWORD bits = 0;
    DWORD size = sizeof bits;
    ASSERT_TRUE(CryptGetKeyParam(key.Get(), KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &size, 0));
    EXPECT_EQ(bits, 40u);

    // Deriving finished the hash.
    EXPECT_FALSE(CryptHashData(hash.Get(), reinterpret_cast<const BYTE*>("x"), 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
}

TEST(CryptRc4Test, EnhancedProviderTakesTheWholeHashByDefault)
{
    Provider provider(PROV_RSA_FULL, MS_ENHANCED_PROV_W);
    Md5Hash hash(provider.Get(), kPassPhrase);
    Key key;
    ASSERT_TRUE(CryptDeriveKey(provider.Get(), CALG_RC4, hash.Get(), 0, key.Out())) << std::hex << GetLastError();
    // Here the whole 16-byte MD5 digest is the key, so the stream differs from the base provider's
    // 40-bit one.
    EXPECT_EQ(ToHex(Encrypt(key.Get(), Bytes(16, 0), TRUE)), "70f6b3cab5ee7489e538af0a65269534");
}

TEST(CryptRc4Test, FinalCallRestartsTheKeyStream)
{
    Provider provider(PROV_RSA_FULL, MS_DEF_PROV_W);
    Md5Hash hash(provider.Get(), kPassPhrase);
    Key key;
    // Flags 0 derive the same 40-bit key as CRYPT_EXPORTABLE did in the base-provider test, so the
    // 16 stream bytes are the same.
    ASSERT_TRUE(CryptDeriveKey(provider.Get(), CALG_RC4, hash.Get(), 0, key.Out()));

    const Bytes first = Encrypt(key.Get(), Bytes(8, 0), FALSE);
    const Bytes second = Encrypt(key.Get(), Bytes(8, 0), TRUE);  // goes on with the stream
    EXPECT_EQ(ToHex(first) + ToHex(second), "6bdb0a4f801422ed6fbced91d51145aa");
    // The final call above restarted the stream, so the next 8 bytes repeat first.
    EXPECT_EQ(ToHex(Encrypt(key.Get(), Bytes(8, 0), TRUE)), ToHex(first));

    // Decrypting is the same stream.
    Bytes data = FromHex("6bdb0a4f801422ed");
    DWORD len = 8;
    // The previous call was final, so decryption also starts at the beginning of the stream.
    ASSERT_TRUE(CryptDecrypt(key.Get(), nullptr, TRUE, 0, data.data(), &len));
    EXPECT_EQ(ToHex(data), "0000000000000000");
}

TEST(CryptRc4Test, DerivationRefusesWhatTheProviderCannotGive)
{
    Provider base(PROV_RSA_FULL, MS_DEF_PROV_W);
    Md5Hash hash(base.Get(), kPassPhrase);
    Key key;
    // The upper 16 bits of the flags ask for a key length in bits; the base provider refuses both
    // 128 and 44.
    EXPECT_FALSE(CryptDeriveKey(base.Get(), CALG_RC4, hash.Get(), 128u << 16, key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    EXPECT_FALSE(CryptDeriveKey(base.Get(), CALG_RC4, hash.Get(), 44u << 16, key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    EXPECT_FALSE(CryptDeriveKey(base.Get(), CALG_3DES, hash.Get(), 0, key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    // Without a hash there is nothing to derive from.
    EXPECT_FALSE(CryptDeriveKey(base.Get(), CALG_RC4, nullptr, 0, key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
    // The base provider has neither 3DES nor AES keys.
    EXPECT_FALSE(CryptGenKey(base.Get(), CALG_3DES, 0, key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    // None of the failed calls wrote a handle into key.
    EXPECT_EQ(key.Get(), nullptr);
}

}  // namespace
