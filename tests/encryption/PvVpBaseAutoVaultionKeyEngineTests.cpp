/*
 * Tests the automatic-vaultion key engine in four areas. First, its CSP context and algorithm
 * table from Initialize to Uninitialize, including the switch to 3DES on the RSA provider. Second,
 * password-derived engine keys per RSA length, the default length, and the rule that a batch is
 * kept whole or not at all. Third, company keys built from transport entries, their mapping to
 * vaultion types and to kinds. Fourth, which trace lines appear and which never reveal the
 * password or its hash. KindsAndIds and Lengths reduce key lists to plain values so that lists can
 * be compared. The fixture builds entries from one private-key blob made with its password, and
 * can mark chosen entries as broken.
 */
#include "EncryptionTestSupport.h"
#include "KeyTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/engine/PvVpBaseAutoVaultionKeyEngine.h"
#include "tests/support/TestScopedEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace enctest;

namespace {

using KindAndId = std::pair<DWORD, DWORD>;

// Maps each key to its kind and key ID number, keeping list order. Every pointer must be non-null.
std::vector<KindAndId> KindsAndIds(const std::vector<CVmKey*>& keys)
{
    std::vector<KindAndId> out;
    for (const CVmKey* k : keys) out.emplace_back(k->GetKind(), k->GetKeyId().GetNumber());
    return out;
}

std::vector<DWORD> Lengths(const std::vector<CVmKey*>& keys)
{
    std::vector<DWORD> out;
    for (const CVmKey* k : keys) out.push_back(k->GetLength());
    return out;
}

class KeyEngineTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_engine.Initialize(), S_OK); }
    void TearDown() override { m_engine.Uninitialize(); }

    // Entries of the given Types, IDs 1, 2, ... in order; a Type of 0x100 +
    // t gives an entry of Type t whose blob does not import.
    void SetKeysOfTypes(const std::vector<DWORD>& types)
    {
        CPvVpKeyTransportEntries entries(true);
        DWORD id = 0;
        for (DWORD type : types) {
            // A type of 0x100 or more marks the entry as broken. Masking with 0xFF keeps the real
            // type, so 0x103 becomes a type 3 entry whose 16-byte 0xFF blob fails to import.
            const bool broken = type >= 0x100;
            entries.Add(NewKeyEntry(++id, type & 0xFF, broken ? Bytes(16, 0xFF) : m_blob));
        }
        // SetKeys succeeds even with broken entries; the broken ones are simply missing from the
        // results.
        EXPECT_EQ(m_engine.SetKeys(entries), S_OK);
    }
    std::vector<KindAndId> CompanyKeys(VaultionType types)
    {
        // The vector starts with one null entry. The expected lists never contain it, and
        // KindsAndIds would dereference it, so GetKeysForKinds replaces what the vector held.
        std::vector<CVmKey*> keys = {nullptr};
        EXPECT_EQ(m_engine.GetKeysForKinds(types, keys), S_OK);
        return KindsAndIds(keys);
    }

    CPvVpBaseAutoVaultionKeyEngine m_engine;
    // The password is converted to Windows-1252 bytes, so it includes one non-ASCII character.
    const std::string m_password = Cp1252(L"Motor-Schl\u00FCssel 7");
    const Bytes m_blob = PrivateKeyBlob(m_password, 0);
};

// GetCspContext returns E_FAIL both before Initialize and after Uninitialize. The algorithm table
// reads provider type 0 before Initialize and keeps its contents after Uninitialize.
TEST(KeyEngine, ContextExistsFromInitializeToUninitialize)
{
    CPvVpBaseAutoVaultionKeyEngine engine;
    HCRYPTPROV context = nullptr;
    EXPECT_EQ(engine.GetCspContext(context), E_FAIL);
    EXPECT_EQ(engine.GetAlgorithmTable().GetProviderType(), 0u);

    ASSERT_EQ(engine.Initialize(), S_OK);
    ASSERT_EQ(engine.GetCspContext(context), S_OK);
    EXPECT_NE(context, nullptr);
    EXPECT_EQ(engine.GetAlgorithmTable().GetDefaultType(), 1);

    engine.Uninitialize();
    EXPECT_EQ(engine.GetCspContext(context), E_FAIL);
    EXPECT_TRUE(engine.GetAlgorithmTable().IsSupported(1));  // the table stays
}

TEST(KeyEngine, TripleDesSwitchPutsKeysOnTheRsaProvider)
{
    // The switch is read by Initialize and reset right after it, before any assertion, so a
    // failure cannot carry it into other tests.
    CVmAlgorithmTable::SetForceTripleDesForTest(true);
    CPvVpBaseAutoVaultionKeyEngine engine;
    const HRESULT hr = engine.Initialize();
    CVmAlgorithmTable::SetForceTripleDesForTest(false);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(engine.GetAlgorithmTable().GetDefaultType(), 3);
    EXPECT_EQ(engine.GetAlgorithmTable().GetProviderType(), PROV_RSA_FULL);

    // Contexts of the RSA provider hold no AES keys, but RSA keys work.
    CVmCryptProvHandle context;
    ASSERT_EQ(engine.GetAlgorithmTable().CreateTemporaryCspContainer(context), S_OK);
    CVmCryptKeyHandle aes;
    // CryptGenKey with CALG_AES_256 is expected to fail on a PROV_RSA_FULL context.
    EXPECT_FALSE(CryptGenKey(context.Get(), CALG_AES_256, CRYPT_EXPORTABLE, aes.Out()));
    CVmKey* key = nullptr;
    ASSERT_EQ(engine.CreateRandomEngineKey(VM_KEY_KIND_MASTER, 1024, &key), S_OK);
    // A 1024-bit master key made on that provider still wraps 24 bytes and unwraps them back
    // unchanged.
    EXPECT_EQ(UnwrapWith(*key, WrapWith(*key, Bytes(24, 1))), Bytes(24, 1));
}

TEST_F(KeyEngineTest, LoginKeysAndTheDefaultKeyLength)
{
    CVmKey* found = nullptr;
    // With no engine keys, SetDefaultKeyLength and GetEngineKey return VM_E_NOT_FOUND, and there
    // is no default key.
    EXPECT_EQ(m_engine.SetDefaultKeyLength(2048), VM_E_NOT_FOUND);
    EXPECT_EQ(m_engine.GetDefaultEngineKey(), nullptr);
    EXPECT_EQ(m_engine.GetEngineKey(2048, found), VM_E_NOT_FOUND);

    std::vector<HRESULT> results;
    ASSERT_EQ(m_engine.CreateEngineKeys(VM_KEY_KIND_MOBILE, CPvVpBaseAutoVaultionKeyEngine::GetSupportedRsaKeyLengths(),
                                        m_password, &results),
              S_OK);
    // The batch gives one result per requested length and keeps the keys in the order requested.
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, S_OK}));
    const std::vector<CVmKey*> keys = m_engine.GetEngineKeys();
    EXPECT_EQ(Lengths(keys), (std::vector<DWORD>{1024, 2048, 4096}));
    for (const CVmKey* key : keys) EXPECT_EQ(key->GetKind(), VM_KEY_KIND_MOBILE);

    ASSERT_EQ(m_engine.GetEngineKey(2048, found), S_OK);
    EXPECT_EQ(found, keys[1]);
    // A length with no key returns VM_E_NOT_FOUND and leaves the output pointer as it was.
    EXPECT_EQ(m_engine.GetEngineKey(3072, found), VM_E_NOT_FOUND);
    EXPECT_EQ(found, keys[1]);  // untouched

    ASSERT_EQ(m_engine.SetDefaultKeyLength(4096), S_OK);
    EXPECT_EQ(m_engine.GetDefaultEngineKey(), keys[2]);
    // An unknown length keeps the earlier default key.
    EXPECT_EQ(m_engine.SetDefaultKeyLength(3072), VM_E_NOT_FOUND);
    EXPECT_EQ(m_engine.GetDefaultEngineKey(), keys[2]);

    // The default key opens what a twin from the same password wrapped.
    std::unique_ptr<CVmKey> temporary;
    // The temporary key is not added to the engine's list. Because it is made with the same kind,
    // length and password, it has the same key ID as keys[0].
    ASSERT_EQ(m_engine.CreateTemporaryKey(VM_KEY_KIND_MOBILE, 1024, m_password, temporary), S_OK);
    EXPECT_EQ(m_engine.GetEngineKeys().size(), 3u);
    EXPECT_EQ(temporary->GetKeyId(), keys[0]->GetKeyId());
    EXPECT_EQ(UnwrapWith(*keys[0], WrapWith(*temporary, Bytes(32, 9))), Bytes(32, 9));

    // Clearing removes every key and the default with them, so setting a default fails again
    // afterwards.
    m_engine.ClearEngineKeys();
    EXPECT_TRUE(m_engine.GetEngineKeys().empty());
    EXPECT_EQ(m_engine.GetDefaultEngineKey(), nullptr);
    EXPECT_EQ(m_engine.SetDefaultKeyLength(4096), VM_E_NOT_FOUND);
}

TEST_F(KeyEngineTest, EngineKeysComeAllOrNone)
{
    CVmKey* one = nullptr;
    ASSERT_EQ(m_engine.CreateEngineKey(VM_KEY_KIND_MOBILE, 1024, m_password, &one), S_OK);
    ASSERT_NE(one, nullptr);

    std::vector<HRESULT> results;
    // The 1024 entry succeeds and the 8 entry fails. The batch returns E_FAIL, and the list still
    // holds only the earlier key, so the 1024 key made in this batch is not kept.
    EXPECT_EQ(m_engine.CreateEngineKeys(VM_KEY_KIND_MOBILE, {1024, 8}, m_password, &results), E_FAIL);
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, E_FAIL}));
    EXPECT_EQ(m_engine.GetEngineKeys(), std::vector<CVmKey*>{one});

    // A key that fails is not kept; neither is a smart card's when no card
    // can be reached.
    EXPECT_EQ(m_engine.CreateEngineKey(VM_KEY_KIND_MOBILE, 8, m_password), E_FAIL);
    CVmKey* card = nullptr;
    // Points VM_PKCS11_MODULE at a missing module for the rest of the test, so no smart card can
    // be reached.
    const vmtest::ScopedEnv noModule("VM_PKCS11_MODULE", "/nonexistent/pkcs11-module.so");
    EXPECT_EQ(m_engine.CreateScardEngineKey(VM_KEY_KIND_MOBILE, &card), MakeHResult(NTE_PROV_DLL_NOT_FOUND));
    EXPECT_EQ(card, nullptr);
    EXPECT_EQ(m_engine.GetEngineKeys(), std::vector<CVmKey*>{one});

    // Keys from a hash and from an entry join the list.
    ASSERT_EQ(m_engine.CreateEngineKey(VM_KEY_KIND_MOBILE, 1024, SeedOf(m_password).data()), S_OK);
    const std::unique_ptr<CPvVpKeyTransportEntry> entry(NewKeyEntry(3, 2, m_blob));
    ASSERT_EQ(m_engine.CreateEngineKey(*entry), S_OK);
    const std::vector<CVmKey*> keys = m_engine.GetEngineKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1]->GetKeyId(), one->GetKeyId());
    EXPECT_EQ(keys[2]->GetKeyId(), CVmKeyId(3));
}

// The fixture engine is reused for every case, and each SetKeys call replaces the previous
// entries; the empty case leaves no keys. Worked case {1,3}: the type 1 entry gives (1,1) and the
// type 3 entry gives (3,2). No type 5 entry came, so entry 1 is loaded again as (5,1), and the
// available types are 0x16. With {1,0x103,4}, the broken type 3 entry is dropped and the mobile
// entry is not listed, giving 0x1A.
TEST_F(KeyEngineTest, SetKeysBuildsCompanyKeys)
{
    struct Case {
        std::vector<DWORD> types;
        std::vector<KindAndId> keys;  // as GetKeysForKinds lists them: all but mobile keys
        VaultionType available;
    };
    const Case cases[] = {
        // A common key serves as the group key when no group key came.
        {{1, 3}, {{1, 1}, {3, 2}, {5, 1}}, 0x16},
        {{1, 5}, {{1, 1}, {5, 2}}, 0x12},
        {{1, 1}, {{1, 1}, {1, 2}, {5, 2}}, 0x12},  // from the last common entry
        {{5, 1}, {{5, 1}, {1, 2}}, 0x12},
        {{2, 6}, {{2, 1}, {6, 2}}, 0x60},
        {{4}, {}, 0x08},
        {{}, {}, 0},
        // Entries whose blobs do not import are left out.
        {{0x101, 3}, {{3, 2}}, 0x04},  // the group key fails the same way
        {{1, 0x103, 4}, {{1, 1}, {5, 1}}, 0x1A},
    };
    for (const Case& c : cases) {
        SetKeysOfTypes(c.types);
        EXPECT_EQ(CompanyKeys(0x7F), c.keys) << c.types.size();
        // HasKeys is true exactly when some vaultion type is available.
        EXPECT_EQ(m_engine.HasKeys(), c.available != 0) << c.types.size();
        EXPECT_EQ(m_engine.GetAvailableVaultionTypes(), c.available) << c.types.size();
    }
}

TEST_F(KeyEngineTest, KeysForKinds)
{
    // Entries 2 and 7 are both type 2, the master kind, so two master keys are listed with every
    // request.
    SetKeysOfTypes({1, 2, 3, 4, 5, 6, 2});
    struct Case {
        VaultionType types;
        std::vector<KindAndId> keys;
    };
    const Case cases[] = {
        {0x00, {{2, 2}, {2, 7}}},  // master keys always
        {0x01, {{2, 2}, {2, 7}}},
        {0x08, {{2, 2}, {2, 7}}},  // never the mobile key
        {0x02, {{1, 1}, {2, 2}, {2, 7}}},
        {0x04, {{2, 2}, {3, 3}, {2, 7}}},
        {0x12, {{1, 1}, {2, 2}, {5, 5}, {2, 7}}},
        {0x40, {{2, 2}, {6, 6}, {2, 7}}},
        {0x7F, {{1, 1}, {2, 2}, {3, 3}, {5, 5}, {6, 6}, {2, 7}}},
    };
    // Keys are listed by entry ID, whichever kinds are asked for.
    for (const Case& c : cases) EXPECT_EQ(CompanyKeys(c.types), c.keys) << c.types;

    // Without a group key, asking for group gets the common key loaded as group.
    SetKeysOfTypes({1, 2});
    // Here no type 5 entry exists, so asking for 0x10 returns the common key with ID 1 loaded as
    // kind 5.
    EXPECT_EQ(CompanyKeys(0x10), (std::vector<KindAndId>{{2, 2}, {5, 1}}));
}

TEST_F(KeyEngineTest, TraceLinesAndFailedEntriesAreLoggedButNeverThePasswordNorItsHash)
{
    TestLog log;
    CPvVpBaseAutoVaultionKeyEngine engine;
    ASSERT_EQ(engine.Initialize(), S_OK);
    std::string text = log.Take();
    EXPECT_NE(text.find("== CPvVpBaseAutoVaultionKeyEngine::Initialize() ==\n"), std::string::npos) << text;
    EXPECT_NE(text.find("== CPvVpBaseAutoVaultionKeyEngine::Initialize() : 0x0 ==\n"), std::string::npos) << text;

    // Uses the fixture's engine, so its SetKeys lines land in the same capture as the local
    // engine's lines.
    SetKeysOfTypes({1, 0x103});  // on the fixture's engine
    text = log.Take();
    EXPECT_NE(text.find("ERROR "), std::string::npos) << text;
    // A broken entry writes an ERROR line giving its ID, compatible ID, type, length, status, blob
    // size and the failure code.
    EXPECT_NE(text.find("CPvVpBaseAutoVaultionKeyEngine::SetKeys() - key ID=2 (0x2), compatible key ID=0 (0x0), "
                        "type=3, length=1024, status=0x0, blob size=16 - failed to create key : 0x8009"),
              std::string::npos)
        << text;

    ASSERT_EQ(engine.CreateEngineKey(VM_KEY_KIND_MOBILE, 1024, m_password), S_OK);
    ASSERT_EQ(engine.CreateEngineKey(VM_KEY_KIND_MOBILE, 8, m_password), E_FAIL);
    text = log.Take();
    // The start of the key's identifier, but not the rest of the hash it
    // carries.
    const std::vector<CVmKey*> keys = engine.GetEngineKeys();
    ASSERT_EQ(keys.size(), 1u);
    const std::string name = keys[0]->GetKeyId().GetContainerName();
    // The container name must be longer than 20 characters, so that the absence check on the
    // remainder has text to look for.
    ASSERT_GT(name.size(), 20u);
    EXPECT_NE(text.find("CVmKey::Initialize() - key ID='" + name.substr(0, 20) + "', length="), std::string::npos)
        << text;
    // Only the first 20 characters of the container name may appear in the log; the rest, which
    // carries the hash, must not.
    EXPECT_EQ(text.find(name.substr(20)), std::string::npos) << text;
    EXPECT_NE(text.find("CVmKey::DoInitialize() - password hash - failed to generate RSA key : 0x80004005"),
              std::string::npos)
        << text;
    // The password is checked twice: whole, and by its leading ASCII word.
    EXPECT_EQ(text.find(m_password), std::string::npos);
    EXPECT_EQ(text.find("Motor"), std::string::npos);
    engine.Uninitialize();
}

}  // namespace
