/*
 * Tests CVmKey, which needs only a CVmAlgorithmTable and no engine. Keys come from a password,
 * from the password's hash, from a key transport entry or from random generation. The helpers
 * WrapWith and UnwrapWith show that keys made from the same material open each other's wrapped
 * file keys. The tests pin the identifiers mobile keys get, check that every failed initialization
 * leaves a reset key and logs the step that failed, cover how the batch Initialize reports one
 * result per key, and check the order CompareKeysByKindAndId gives.
 */
#include "EncryptionTestSupport.h"
#include "KeyTestSupport.h"

#include "encryption/base/VmAlgorithmTable.h"
#include "encryption/base/VmHResult.h"
#include "encryption/keys/VmKey.h"
#include "platform/WinError.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace enctest;

namespace {

// Hex of the key's identifier bytes, used to compare identifiers with pinned known answers.
std::string IdHex(const CVmKey& key)
{
    const CVmKeyId id = key.GetKeyId();
    return Hex(id.GetData(), id.GetSize());
}

// A 32-byte file key used as the plaintext for every wrap and unwrap.
const Bytes kFileKey = Bytes(32, 0x3C);

class VmKeyTest : public testing::Test {
protected:
    // A key needs only an algorithm table, no engine.
    void SetUp() override { ASSERT_EQ(m_algorithms.Initialize(), S_OK); }

    // Each key is bound to the fixture's table. Keys made in a test body are destroyed before that
    // table, which is a fixture member.
    std::unique_ptr<CVmKey> NewKey() { return std::make_unique<CVmKey>(m_algorithms); }

    CVmAlgorithmTable m_algorithms;
    // The password holds the non-ASCII letter ü, converted to CP-1252, so derivation is checked on
    // single-byte non-ASCII text.
    const std::string m_password = Cp1252(L"Schl\u00FCssel f\u00FCr Test 1");
};

TEST_F(VmKeyTest, MobileKeysAreNamedByTheSha1OfThePasswordHash)
{
    std::vector<std::unique_ptr<CVmKey>> owned;
    std::vector<CVmKey*> keys;
    for (int i = 0; i < 3; ++i) {
        owned.push_back(NewKey());
        keys.push_back(owned.back().get());
    }
    std::vector<HRESULT> results;
    // One size from kLoginSizes for each key, in order. The call succeeds, and each key's own
    // result is written into results.
    ASSERT_EQ(
        CVmKey::Initialize(VM_KEY_KIND_MOBILE, m_password, keys, {kLoginSizes.begin(), kLoginSizes.end()}, results),
        S_OK);
    ASSERT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, S_OK}));

    // Files name their keys by these identifiers: the SHA-1 of the
    // password's SHA-1, alone for 1024 bits, else tagged with kind 1 and the
    // length. Known answers, so a change in how they are made is caught.
    const std::string pinned[] = {
        "0dcbcc51009746af123ff8e72a98fdce90cd143d",
        "070001000800000dcbcc51009746af123ff8e72a98fdce90cd143d",
        "070001001000000dcbcc51009746af123ff8e72a98fdce90cd143d",
    };
    for (std::size_t i = 0; i < kLoginSizes.size(); ++i) {
        const CVmKey& key = *keys[i];
        const DWORD bits = kLoginSizes[i];
        EXPECT_TRUE(key.IsInitialized());
        EXPECT_EQ(key.GetKind(), VM_KEY_KIND_MOBILE);
        EXPECT_EQ(key.GetVaultionType(), VAULTION_TYPE_MOBILE);
        EXPECT_EQ(key.GetLength(), bits);
        EXPECT_EQ(IdHex(key), pinned[i]) << bits;
        // Derived side by side, yet the same key as derived on its own.
        const CSeededRsaKeyPair& pair = DerivedPair(m_password, i);
        const Bytes blob = PrivateKeyBlob(m_password, i);
        EXPECT_EQ(pair.GetModulusBits(), bits);
        // The modulus starts at byte 20 of the private key blob, after the 8-byte BLOBHEADER and
        // the 12-byte RSAPUBKEY, and takes bits / 8 bytes. For example, a 1024-bit key takes bytes
        // 20 to 147.
        EXPECT_EQ(PublicModulus(key), Bytes(blob.begin() + 20, blob.begin() + 20 + bits / 8)) << bits;
    }
}

TEST_F(VmKeyTest, SamePasswordGivesTwinKeysThatOpenEachOthersFileKeys)
{
    const auto a = NewKey();
    const auto b = NewKey();
    ASSERT_EQ(a->Initialize(VM_KEY_KIND_MOBILE, m_password, 1024), S_OK);
    ASSERT_EQ(b->Initialize(VM_KEY_KIND_MOBILE, m_password, 1024), S_OK);
    EXPECT_EQ(a->GetKeyId(), b->GetKeyId());

    const Bytes wrapped = WrapWith(*a, kFileKey);
    // A 1024-bit RSA key wraps into one 128-byte block.
    EXPECT_EQ(wrapped.size(), 128u);
    EXPECT_EQ(UnwrapWith(*b, wrapped), kFileKey);
    EXPECT_EQ(UnwrapWith(*a, WrapWith(*b, kFileKey)), kFileKey);

    // The key of another password never gives the file key back.
    const auto other = NewKey();
    ASSERT_EQ(other->Initialize(VM_KEY_KIND_MOBILE, Cp1252(L"another password"), 1024), S_OK);
    EXPECT_NE(other->GetKeyId(), a->GetKeyId());
    // A key from another password may fail to unwrap or give other bytes; it must not give
    // kFileKey.
    EXPECT_NE(UnwrapWith(*other, wrapped), kFileKey);

    // From the password's hash: the same key.
    const auto fromHash = NewKey();
    const auto& seed = SeedOf(m_password);
    // The overload that takes the password's hash skips hashing the password, and reaches the same
    // key pair and identifier.
    ASSERT_EQ(fromHash->Initialize(VM_KEY_KIND_MOBILE, seed.data(), 1024), S_OK);
    EXPECT_EQ(fromHash->GetKeyId(), a->GetKeyId());
    EXPECT_EQ(UnwrapWith(*fromHash, wrapped), kFileKey);

    // Password keys of other kinds carry no identifier.
    ASSERT_EQ(fromHash->Initialize(VM_KEY_KIND_COMMON, seed.data(), 1024), S_OK);
    EXPECT_EQ(fromHash->GetKeyId().GetSize(), 0);
    EXPECT_EQ(fromHash->GetKind(), VM_KEY_KIND_COMMON);
}

TEST_F(VmKeyTest, KeyWithoutAnEngineWorksLikeAnEnginesKey)
{
    CVmKey key;
    EXPECT_FALSE(key.IsInitialized());
    EXPECT_EQ(key.GetKind(), VM_KEY_KIND_NONE);
    HCRYPTKEY handle = nullptr;
    // An uninitialized key has no provider handle and returns E_FAIL.
    EXPECT_EQ(key.GetCryptKey(handle), E_FAIL);

    ASSERT_EQ(key.Initialize(VM_KEY_KIND_MOBILE, m_password, 1024), S_OK);
    EXPECT_EQ(IdHex(key), "0dcbcc51009746af123ff8e72a98fdce90cd143d");
    const auto engines = NewKey();
    ASSERT_EQ(engines->Initialize(VM_KEY_KIND_MOBILE, m_password, 1024), S_OK);
    EXPECT_EQ(UnwrapWith(*engines, WrapWith(key, kFileKey)), kFileKey);
    EXPECT_EQ(UnwrapWith(key, WrapWith(*engines, kFileKey)), kFileKey);

    // Every source of keys reaches the table's contexts.
    CVmKey random;
    // A random session key wraps and unwraps through the same contexts as a derived key.
    ASSERT_EQ(random.InitializeRandom(VM_KEY_KIND_SESSION, 1024), S_OK);
    EXPECT_EQ(UnwrapWith(random, WrapWith(random, kFileKey)), kFileKey);
}

TEST_F(VmKeyTest, FailedInitialisationLeavesAResetKey)
{
    const auto key = NewKey();
    ASSERT_EQ(key->Initialize(VM_KEY_KIND_MOBILE, m_password, 1024), S_OK);

    // A modulus too small for a key, and then a blob that does not import.
    EXPECT_EQ(key->Initialize(VM_KEY_KIND_MOBILE, m_password, 8), E_FAIL);
    EXPECT_FALSE(key->IsInitialized());
    EXPECT_EQ(key->GetKind(), VM_KEY_KIND_NONE);
    EXPECT_EQ(key->GetLength(), 0u);
    EXPECT_EQ(key->GetKeyId().GetSize(), 0);
    EXPECT_EQ(key->GetVaultionType(), 0u);
    HCRYPTKEY handle = nullptr;
    EXPECT_EQ(key->GetCryptKey(handle), E_FAIL);

    // Entry id 5, type 1, with 40 bytes that are no valid private key blob.
    const std::unique_ptr<CPvVpKeyTransportEntry> garbage(NewKeyEntry(5, 1, Bytes(40, 0x07)));
    const HRESULT hr = key->Initialize(*garbage);
    EXPECT_TRUE(FAILED(hr));
    // Facility 9 is the facility of NTE_* errors, so the provider's code is passed on unchanged.
    EXPECT_EQ(HRESULT_FACILITY(hr), 9u);  // the provider's NTE_* error
    EXPECT_FALSE(key->IsInitialized());
    EXPECT_EQ(key->GetKind(), VM_KEY_KIND_NONE);

    // An empty blob also fails, and leaves the key uninitialized.
    const std::unique_ptr<CPvVpKeyTransportEntry> empty(NewKeyEntry(5, 1, {}));
    EXPECT_TRUE(FAILED(key->Initialize(*empty)));
    EXPECT_FALSE(key->IsInitialized());
}

TEST_F(VmKeyTest, FailedKeyDerivationNamesTheStepThatFailed)
{
    struct Case {
        DWORD bits;
        const char* line;
    };
    // 1032 bits generate, but the primes do not fit the blob's fields.
    const Case cases[] = {
        {8, "CVmKey::DoInitialize() - password hash - failed to generate RSA key : 0x80004005"},
        {1032, "CVmKey::DoInitialize() - password hash - failed to export RSA key : 0x80004005"},
    };
    for (const Case& c : cases) {
        vmtest::TestLogCapture log;
        const auto key = NewKey();
        EXPECT_EQ(key->Initialize(VM_KEY_KIND_MOBILE, m_password, c.bits), E_FAIL);
        const std::string text = log.Take();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // The password never shows up in the log.
        EXPECT_EQ(text.find(m_password), std::string::npos);
    }
}

TEST_F(VmKeyTest, TransportEntryKeysTakeTheEntrysIdAndKind)
{
    // The entry carries the same key pair as the password's 1024-bit key.
    const std::unique_ptr<CPvVpKeyTransportEntry> entry(NewKeyEntry(77, 1, PrivateKeyBlob(m_password, 0)));
    const auto key = NewKey();
    ASSERT_EQ(key->Initialize(*entry), S_OK);
    EXPECT_EQ(key->GetKind(), VM_KEY_KIND_COMMON);
    EXPECT_EQ(key->GetLength(), 1024u);
    // The entry's id becomes a number identifier, so CVmKeyId(77).
    EXPECT_EQ(key->GetKeyId(), CVmKeyId(77));
    EXPECT_EQ(key->GetVaultionType(), VAULTION_TYPE_COMMON);

    const auto mobile = NewKey();
    ASSERT_EQ(mobile->Initialize(VM_KEY_KIND_MOBILE, m_password, 1024), S_OK);
    EXPECT_EQ(UnwrapWith(*key, WrapWith(*mobile, kFileKey)), kFileKey);

    // A forced kind replaces the entry's Type; the identifier stays.
    ASSERT_EQ(key->Initialize(*entry, VM_KEY_KIND_GROUP), S_OK);
    EXPECT_EQ(key->GetKind(), VM_KEY_KIND_GROUP);
    EXPECT_EQ(key->GetKeyId(), CVmKeyId(77));
}

TEST_F(VmKeyTest, RandomKeyPair)
{
    const auto key = NewKey();
    ASSERT_EQ(key->InitializeRandom(VM_KEY_KIND_SESSION, 1024), S_OK);
    EXPECT_EQ(key->GetKind(), VM_KEY_KIND_SESSION);
    EXPECT_EQ(key->GetLength(), 1024u);
    // A random key gets no identifier.
    EXPECT_EQ(key->GetKeyId().GetSize(), 0);
    EXPECT_EQ(UnwrapWith(*key, WrapWith(*key, kFileKey)), kFileKey);

    // A length that does not fit the flags' 16 bits is refused.
    for (DWORD bits : {0u, 0x10000u + 1024u}) {
        EXPECT_EQ(key->InitializeRandom(VM_KEY_KIND_SESSION, bits), VM_E_INVALID_ARG) << bits;
        EXPECT_FALSE(key->IsInitialized());
    }
}

TEST_F(VmKeyTest, SeveralKeysAtOnceReportEachKeysResult)
{
    std::vector<std::unique_ptr<CVmKey>> owned;
    std::vector<CVmKey*> keys;
    for (int i = 0; i < 2; ++i) {
        owned.push_back(NewKey());
        keys.push_back(owned.back().get());
    }
    std::vector<HRESULT> results;
    // Two keys with one size: the count of sizes must match the count of keys, or the call returns
    // VM_E_INVALID_ARG.
    EXPECT_EQ(CVmKey::Initialize(VM_KEY_KIND_MOBILE, m_password, keys, {1024}, results), VM_E_INVALID_ARG);

    // The first key fails at 8 bits and the second still succeeds at 1024. The overall result is
    // the failure, while results holds each key's own code.
    EXPECT_EQ(CVmKey::Initialize(VM_KEY_KIND_MOBILE, m_password, keys, {8, 1024}, results), E_FAIL);
    EXPECT_EQ(results, (std::vector<HRESULT>{E_FAIL, S_OK}));
    EXPECT_FALSE(keys[0]->IsInitialized());
    EXPECT_EQ(keys[0]->GetKind(), VM_KEY_KIND_NONE);
    ASSERT_TRUE(keys[1]->IsInitialized());
    const Bytes blob = PrivateKeyBlob(m_password, 0);
    // The surviving key has the password's 1024-bit modulus, which is 128 bytes.
    EXPECT_EQ(PublicModulus(*keys[1]), Bytes(blob.begin() + 20, blob.begin() + 20 + 128));
}

TEST_F(VmKeyTest, KeysSortByKindThenIdentifier)
{
    const Bytes blob = PrivateKeyBlob(m_password, 0);
    struct KeyCase {
        DWORD id;
        DWORD type;
    };
    // Pairs of id and type, given out of order. The type sets the kind: 1, 2 or 5.
    const KeyCase cases[] = {{9, 5}, {300, 1}, {2, 2}, {1, 5}, {7, 1}};
    std::vector<std::unique_ptr<CVmKey>> owned;
    std::vector<CVmKey*> keys;
    for (const KeyCase& s : cases) {
        const std::unique_ptr<CPvVpKeyTransportEntry> entry(NewKeyEntry(s.id, s.type, blob));
        owned.push_back(NewKey());
        ASSERT_EQ(owned.back()->Initialize(*entry), S_OK);
        keys.push_back(owned.back().get());
    }
    // Orders by kind first, then by identifier.
    std::sort(keys.begin(), keys.end(), CompareKeysByKindAndId);
    std::vector<std::pair<DWORD, DWORD>> order;
    for (const CVmKey* k : keys) order.emplace_back(k->GetKind(), k->GetKeyId().GetNumber());
    // Number identifiers compare by their little-endian bytes: 7 before 300 (2C 01).
    EXPECT_EQ(order, (std::vector<std::pair<DWORD, DWORD>>{{1, 7}, {1, 300}, {2, 2}, {5, 1}, {5, 9}}));
}

}  // namespace
