/*
 * Checks the hash calls against known digests. A hash is created on a Provider, fed with
 * CryptHashData and read through CryptGetHashParam. Reading HP_HASHVAL finishes the hash: after
 * that, more data is refused, but the value can still be read again. ReadValue makes the usual two
 * calls, the first for the size and the second for the bytes. Parameterised cases cover SHA-1 and
 * MD5, and two further tests cover the short-buffer answer and the refusal of a non-hash algorithm
 * or of a key on an unkeyed hash.
 */
#include "CryptTestSupport.h"

#include <string>

using namespace crypttest;

namespace {

struct HashCase {
    ALG_ID alg;
    std::string text;
    const char* value;
};

// Lets gtest show each case as its algorithm id in hex and its text, instead of raw bytes.
void PrintTo(const HashCase& c, std::ostream* os) { *os << std::hex << c.alg << " \"" << c.text << '"'; }

class CryptHashValue : public ::testing::TestWithParam<HashCase> {};

// The first call, with a null buffer, only sets size, so the vector is sized exactly before the
// second call fills it; if the first call fails, size stays 0 and an empty vector comes back.
Bytes ReadValue(HCRYPTHASH hash)
{
    DWORD size = 0;
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
    Bytes value(size);
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value.data(), &size, 0)) << std::hex << GetLastError();
    return value;
}

TEST_P(CryptHashValue, MatchesPublishedDigests)
{
    const HashCase& c = GetParam();
    Provider prov;
    HCRYPTHASH hash = nullptr;
    ASSERT_TRUE(CryptCreateHash(prov.Get(), c.alg, nullptr, 0, &hash));
    // Fed in two pieces: the value is that of the whole text.
    const std::size_t half = c.text.size() / 2;
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(c.text.data()), static_cast<DWORD>(half), 0));
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(c.text.data()) + half,
                              static_cast<DWORD>(c.text.size() - half), 0));

    BYTE dword[4];
    DWORD len = sizeof dword;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, dword, &len, 0));
    // Each byte is two hex digits, so a 40-digit SHA-1 value means 20 bytes and a 32-digit MD5
    // value means 16.
    EXPECT_EQ(Le32(dword), std::string(c.value).size() / 2);
    // len still holds 4 from the previous call, so the same buffer serves again.
    ASSERT_TRUE(CryptGetHashParam(hash, HP_ALGID, dword, &len, 0));
    EXPECT_EQ(Le32(dword), c.alg);
    EXPECT_EQ(ToHex(ReadValue(hash)), c.value);
    EXPECT_TRUE(CryptDestroyHash(hash));
}

INSTANTIATE_TEST_SUITE_P(Digests, CryptHashValue,
                         ::testing::Values(HashCase{CALG_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                                           HashCase{CALG_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                                           HashCase{CALG_SHA1,
                                                    "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                                                    "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
                                           HashCase{CALG_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
                                           HashCase{CALG_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"}));

TEST(CryptHash, ReadingTheValueFinishesTheHash)
{
    Provider prov;
    HCRYPTHASH hash = nullptr;
    ASSERT_TRUE(CryptCreateHash(prov.Get(), CALG_SHA1, nullptr, 0, &hash));
    const BYTE a = 'a', b = 'b', c = 'c';
    ASSERT_TRUE(CryptHashData(hash, &a, 1, 0));

    // A short buffer reports the size and leaves the hash open.
    BYTE small[10];
    DWORD len = sizeof small;
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, small, &len, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    // A SHA-1 value is 20 bytes, more than the 10 offered.
    EXPECT_EQ(len, 20u);
    ASSERT_TRUE(CryptHashData(hash, &b, 1, 0));
    ASSERT_TRUE(CryptHashData(hash, &c, 1, 0));

    const Bytes value = ReadValue(hash);
    EXPECT_EQ(ToHex(value), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Once the value has been read, more data is refused, yet a second read gives the same bytes.
    EXPECT_FALSE(CryptHashData(hash, &a, 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
    EXPECT_EQ(ReadValue(hash), value);
    EXPECT_TRUE(CryptDestroyHash(hash));
}

TEST(CryptHash, RefusesWhatItDoesNotOffer)
{
    Provider prov;
    HCRYPTHASH hash = nullptr;
    EXPECT_FALSE(CryptCreateHash(prov.Get(), CALG_AES_256, nullptr, 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    Key key;
    ASSERT_TRUE(CryptGenKey(prov.Get(), CALG_AES_256, 0, key.Out()));
    // A key is refused for an unkeyed hash such as SHA-1, and the handle stays null.
    EXPECT_FALSE(CryptCreateHash(prov.Get(), CALG_SHA1, key.Get(), 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    EXPECT_EQ(hash, nullptr);
}

}  // namespace
