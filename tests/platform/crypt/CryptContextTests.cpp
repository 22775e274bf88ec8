// covers CryptContext (contexts and random bytes; the smart-card provider's
// contexts are in CryptSmartCardTests) and CryptHandleTable.
#include "CryptTestSupport.h"

#include <cctype>
#include <string>

using namespace crypttest;

namespace {

// Each test takes a context that holds no key container, through CryptAcquireContextW or the
// Provider helper, and then checks both the BOOL a call returns and the error GetLastError leaves
// behind. The parameterized table pairs a provider name, type and flags with the expected error,
// so one new row covers one more combination. The handle test requires that each call refuse a
// handle of another kind with the error of the kind it expected. It also requires that released
// handles stay refused after newer objects are made.
struct AcquireCase {
    const char* what;
    const wchar_t* provider;
    DWORD type;
    DWORD flags;
    DWORD error;  // 0: acquired
};

// gtest finds this overload by argument lookup and prints only the label in failure messages,
// instead of the struct's raw bytes.
void PrintTo(const AcquireCase& c, std::ostream* os) { *os << c.what; }

class AcquireContext : public ::testing::TestWithParam<AcquireCase> {};

TEST_P(AcquireContext, AcceptsOnlyEphemeralContextsOfKnownProviders)
{
    const AcquireCase& c = GetParam();
    HCRYPTPROV prov = nullptr;
    // The container name is null. A row without CRYPT_VERIFYCONTEXT, such as "key container asked
    // for", must fail with NTE_BAD_KEYSET.
    const BOOL ok = CryptAcquireContextW(&prov, nullptr, c.provider, c.type, c.flags);
    if (c.error == 0) {
        // Printed in hex so the value reads like the NTE_ codes.
        ASSERT_TRUE(ok) << std::hex << GetLastError();
        EXPECT_NE(prov, nullptr);
        EXPECT_TRUE(CryptReleaseContext(prov, 0));
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Providers, AcquireContext,
    ::testing::Values(
        AcquireCase{"default AES", nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT, 0},
        AcquireCase{"AES by name", MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT, 0},
        AcquireCase{"AES prototype", MS_ENH_RSA_AES_PROV_XP_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT, 0},
        AcquireCase{"enhanced RSA", MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT, 0},
        AcquireCase{"name and type disagree", MS_ENHANCED_PROV_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT,
                    NTE_PROV_TYPE_NO_MATCH},
        AcquireCase{"unknown type", nullptr, 99, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NOT_DEF},
        AcquireCase{"key container asked for", nullptr, PROV_RSA_AES, 0, NTE_BAD_KEYSET},
        AcquireCase{"unknown flag", nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | 0x8, NTE_BAD_FLAGS}),
    [](const auto& param) {
        // gtest names allow only letters, digits and '_', so "name and type disagree" becomes
        // name_and_type_disagree.
        std::string name = param.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(CryptHandles, DeadOrForeignHandlesAreRefused)
{
    HCRYPTPROV prov = nullptr;
    ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    HCRYPTKEY key = nullptr;
    ASSERT_TRUE(CryptGenKey(prov, CALG_AES_256, CRYPT_EXPORTABLE, &key));
    HCRYPTHASH hash = nullptr;
    ASSERT_TRUE(CryptCreateHash(prov, CALG_SHA1, nullptr, 0, &hash));

    // A handle of one kind is no handle of another, and is not destroyed by
    // the wrong call.
    EXPECT_FALSE(CryptDestroyHash(reinterpret_cast<HCRYPTHASH>(key)));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
    EXPECT_FALSE(CryptDestroyKey(reinterpret_cast<HCRYPTKEY>(hash)));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    EXPECT_FALSE(CryptReleaseContext(reinterpret_cast<HCRYPTPROV>(key), 0));
    // A key passed as a context gives NTE_BAD_UID, the context's own error.
    EXPECT_EQ(GetLastError(), NTE_BAD_UID);

    // These succeed only if the mismatched calls above left the handles alive.
    EXPECT_TRUE(CryptDestroyKey(key));
    EXPECT_TRUE(CryptDestroyHash(hash));
    EXPECT_TRUE(CryptReleaseContext(prov, 0));

    // Destroyed handles stay dead, even when new objects are made meanwhile.
    Provider other;
    Key fresh;
    // New objects are made after the release, so a handle slot given out again would make the dead
    // handles pass.
    ASSERT_TRUE(CryptGenKey(other.Get(), CALG_AES_256, 0, fresh.Out()));
    DWORD len = 4;
    BYTE value[4];
    EXPECT_FALSE(CryptGetKeyParam(key, KP_KEYLEN, value, &len, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    EXPECT_FALSE(CryptDestroyKey(key));
    EXPECT_FALSE(CryptHashData(hash, value, 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
    // prov was released above, so even random bytes are refused.
    EXPECT_FALSE(CryptGenRandom(prov, sizeof value, value));
    EXPECT_EQ(GetLastError(), NTE_BAD_UID);
    EXPECT_FALSE(CryptReleaseContext(prov, 0));
}

TEST(CryptContext, EnhancedRsaProviderHasNoAes)
{
    Provider full(PROV_RSA_FULL, MS_ENHANCED_PROV_W);
    Key aes;
    EXPECT_FALSE(CryptGenKey(full.Get(), CALG_AES_256, CRYPT_EXPORTABLE, aes.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    // 32 bytes give the 256 bits CALG_AES_256 needs, so only the algorithm can cause the refusal.
    const Bytes blob = PlainTextBlob(CALG_AES_256, Bytes(32, 7));
    EXPECT_FALSE(CryptImportKey(full.Get(), blob.data(), static_cast<DWORD>(blob.size()), nullptr, 0, aes.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);

    Key des;
    // 3DES succeeds on the same context, so the refusals above concern AES alone.
    EXPECT_TRUE(CryptGenKey(full.Get(), CALG_3DES, CRYPT_EXPORTABLE, des.Out()));
}

TEST(CryptContext, HoldsNoKeyPairOfItsOwn)
{
    Provider prov;
    HCRYPTKEY key = nullptr;
    EXPECT_FALSE(CryptGetUserKey(prov.Get(), AT_KEYEXCHANGE, &key));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
    // A failed call leaves the out handle null.
    EXPECT_EQ(key, nullptr);
}

TEST(CryptContext, GenRandomFillsTheWholeBuffer)
{
    Provider prov;
    Bytes a(4096, 0), b(4096, 0);
    ASSERT_TRUE(CryptGenRandom(prov.Get(), static_cast<DWORD>(a.size()), a.data()));
    ASSERT_TRUE(CryptGenRandom(prov.Get(), static_cast<DWORD>(b.size()), b.data()));
    // Two separate 4096-byte fills differ, so each call draws new bytes.
    EXPECT_NE(a, b);
    // No 64-byte stretch left untouched at the end.
    EXPECT_NE(Bytes(a.end() - 64, a.end()), Bytes(64, 0));
}

}  // namespace
