/*
 * Tests CPvMobileAutoVaultionEngine: Initialize without a smart card, Login deriving three mobile
 * keys from a password and picking a default by length, and DecryptKeyBlock with engine keys or
 * with a password. The MobileEngine fixture initializes one engine per test. Its helpers make an
 * owner-encrypted file with a separate engine and check the state the fixture engine reports for
 * it. MobileEngineKeyBlocks adds a second engine holding a stranger's cached 1024-bit key, so
 * blocks can carry Deks wrapped for a key the tested engine lacks. Log output is captured with
 * TestLog and searched for exact lines.
 */
#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"
#include "KeyBlockTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/engine/PvMobileAutoVaultionEngine.h"
#include "encryption/repository/PvVpmKeyBlock.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace enctest;

namespace {

// Counts non-overlapping matches: after each hit the search resumes at at + part.size(), so "aaaa"
// holds "aa" twice, not three times.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class MobileEngine : public testing::Test {
protected:
    // ASSERT in SetUp stops the test before its body if Initialize fails; TearDown always
    // uninitializes the fixture engine.
    void SetUp() override { ASSERT_EQ(m_engine.Initialize(), S_OK); }
    void TearDown() override { m_engine.Uninitialize(); }

    // A file encrypted for the mobile kind by the owner's cached 2048-bit
    // key, made by an engine of its own.
    std::string OwnerFile(const std::string& name, const Bytes& plain)
    {
        SectorSizeScope sectors(512);
        // A separate engine makes the file, so m_engine gains none of the owner's keys; the file
        // opens later only if m_engine gets matching keys by Login or AddCachedMobileKeys.
        CPvMobileAutoVaultionEngine maker;
        // EXPECT rather than ASSERT because gtest's ASSERT_* can only be used in functions
        // returning void, and this helper returns the path.
        EXPECT_EQ(maker.Initialize(), S_OK);
        AddCachedMobileKeys(maker, OwnerPassword(), {k2048});
        const std::string path = m_folder / name;
        WriteFileBytes(path, plain);
        EXPECT_EQ(maker.EncryptFile(Wide(path), VAULTION_TYPE_MOBILE), S_OK);
        maker.Uninitialize();
        return path;
    }

    void ExpectState(const std::string& path, VaultionType state, VaultionType access)
    {
        SectorSizeScope sectors(512);
        // Sentinels: if the call succeeded without writing an output, the comparison fails on
        // 0xDEAD instead of passing on a leftover value.
        VaultionType fileState = 0xDEAD;
        VaultionType userAccess = 0xDEAD;
        ASSERT_EQ(m_engine.GetFileVaultionState(Wide(path), fileState, userAccess), S_OK) << path;
        EXPECT_EQ(fileState, state) << path;
        EXPECT_EQ(userAccess, access) << path;
    }

    CPvMobileAutoVaultionEngine m_engine;
    vmtest::TestScratchFolder m_folder{"mobile-engine"};
};

TEST_F(MobileEngine, InitializeFindsNoSmartCard)
{
    TestLog log;
    CPvMobileAutoVaultionEngine engine;
    ASSERT_EQ(engine.Initialize(), S_OK);
    const std::string text = log.Take();
    // Three log lines are expected: entry, smart card available=0, and the exit line with result
    // 0x0.
    EXPECT_NE(text.find("== CPvMobileAutoVaultionEngine::Initialize() ==\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   CPvMobileAutoVaultionEngine::Initialize() - smart card available=0\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("== CPvMobileAutoVaultionEngine::Initialize() : 0x0 ==\n"), std::string::npos) << text;
    EXPECT_FALSE(engine.IsSmartCardAvailable());
    EXPECT_TRUE(engine.GetEngineKeys().empty());
    EXPECT_EQ(engine.GetDefaultEngineKey(), nullptr);
    engine.Uninitialize();
}

TEST_F(MobileEngine, LoginMakesThreeMobileKeysWithTheAskedDefault)
{
    const Bytes plain = PatternBytes(5000, 1);
    // The file is made before Login, so it can only open afterwards if the login's keys reproduce
    // the cached key pair.
    const std::string before = OwnerFile("before.bin", plain);

    TestLog log;
    ASSERT_EQ(m_engine.Login(OwnerPassword(), 2048), S_OK);
    const std::string text = log.Take();

    const std::vector<CVmKey*> keys = m_engine.GetEngineKeys();
    // Login makes exactly three keys; key i has mobile kind, length kLoginSizes[i] and id
    // MobileKeyId(password, i), so the order of the list is fixed.
    ASSERT_EQ(keys.size(), 3u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i]->GetKind(), VM_KEY_KIND_MOBILE);
        EXPECT_EQ(keys[i]->GetLength(), kLoginSizes[i]);
        EXPECT_EQ(keys[i]->GetKeyId(), MobileKeyId(OwnerPassword(), i));
    }
    // Asking for length 2048 makes the k2048 entry the default.
    EXPECT_EQ(m_engine.GetDefaultEngineKey(), keys[k2048]);

    // The log marks the 1024 and 4096 keys as plain engine keys and only the 2048 key as the
    // default.
    EXPECT_NE(text.find("== CPvMobileAutoVaultionEngine::Login() - default key length=2048 ==\n"), std::string::npos)
        << text;
    EXPECT_NE(
        text.find("   CPvMobileAutoVaultionEngine::Login() - key length=1024 - engine key successfully created\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("   CPvMobileAutoVaultionEngine::Login() - key length=2048 - default engine key successfully "
                        "created\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("   CPvMobileAutoVaultionEngine::Login() - key length=4096 - engine key successfully created\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("== CPvMobileAutoVaultionEngine::Login() : 0x0 ==\n"), std::string::npos) << text;
    // The password never reaches the log.
    EXPECT_EQ(text.find(OwnerPassword()), std::string::npos);
    // A second fixed fragment must be absent from the log as well.
    EXPECT_EQ(text.find("Mobil-Schl"), std::string::npos);

    // The derived keys are the real key pairs: a file made by the cached
    // keys opens, and a new file gets one entry of the default key.
    ExpectState(before, VAULTION_TYPE_MOBILE, VAULTION_TYPE_MOBILE);
    SectorSizeScope sectors(512);
    ASSERT_EQ(m_engine.DecryptFile(Wide(before)), S_OK);
    EXPECT_EQ(ReadFileBytes(before), plain);

    const std::string path = m_folder / "after.bin";
    WriteFileBytes(path, plain);
    // The new file is encrypted by m_engine's default key; a reader holding only the cached
    // 2048-bit key gets mobile access, so the file's entry belongs to that key.
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), VAULTION_TYPE_MOBILE), S_OK);
    CPvMobileAutoVaultionEngine reader;
    ASSERT_EQ(reader.Initialize(), S_OK);
    AddCachedMobileKeys(reader, OwnerPassword(), {k2048});
    VaultionType state = 0;
    VaultionType access = 0;
    ASSERT_EQ(reader.GetFileVaultionState(Wide(path), state, access), S_OK);
    EXPECT_EQ(access, VAULTION_TYPE_MOBILE);
    reader.Uninitialize();
}

TEST_F(MobileEngine, LoginWithLengthZeroSetsNoDefaultKey)
{
    const Bytes plain = PatternBytes(700, 2);
    const std::string path = OwnerFile("zero.bin", plain);
    // Length 0 matches none of the three keys: Login still succeeds with all three, but no default
    // is chosen.
    ASSERT_EQ(m_engine.Login(OwnerPassword(), 0), S_OK);
    const std::vector<CVmKey*> keys = m_engine.GetEngineKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(m_engine.GetDefaultEngineKey(), nullptr);

    // Encrypted files still open; nothing new can be encrypted.
    ExpectState(path, VAULTION_TYPE_MOBILE, VAULTION_TYPE_MOBILE);
    SectorSizeScope sectors(512);
    const std::string plainPath = m_folder / "plain.bin";
    WriteFileBytes(plainPath, plain);
    // Encryption needs a default key; without one it returns E_ACCESSDENIED and the plain file
    // stays byte-for-byte the same.
    EXPECT_EQ(m_engine.EncryptFile(Wide(plainPath), VAULTION_TYPE_MOBILE), E_ACCESSDENIED);
    EXPECT_EQ(ReadFileBytes(plainPath), plain);

    // A length asked for later picks among the keys of the login.
    EXPECT_EQ(m_engine.SetDefaultKeyLength(4096), S_OK);
    EXPECT_EQ(m_engine.GetDefaultEngineKey(), keys[k4096]);
    // 512 matches no login key, so VM_E_NOT_FOUND is returned and the earlier default, 4096, stays
    // in place.
    EXPECT_EQ(m_engine.SetDefaultKeyLength(512), VM_E_NOT_FOUND);
    EXPECT_EQ(m_engine.GetDefaultEngineKey(), keys[k4096]);
}

TEST_F(MobileEngine, SecondPasswordReplacesEveryKey)
{
    const Bytes plain = PatternBytes(3000, 3);
    const std::string path = OwnerFile("first.bin", plain);
    // Before the second login, m_engine holds the owner's cached 1024 and 2048 keys, so the owner
    // file opens with mobile access.
    AddCachedMobileKeys(m_engine, OwnerPassword(), {k1024, k2048});
    ExpectState(path, VAULTION_TYPE_MOBILE, VAULTION_TYPE_MOBILE);

    // Logging in with another password leaves three keys, all with the stranger's ids; none of the
    // owner's keys survive.
    ASSERT_EQ(m_engine.Login(StrangerPassword(), 2048), S_OK);
    const std::vector<CVmKey*> keys = m_engine.GetEngineKeys();
    ASSERT_EQ(keys.size(), 3u);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i]->GetKeyId(), MobileKeyId(StrangerPassword(), i));

    // The file is still reported as mobile-encrypted, but user access is 0 because no remaining
    // key opens it.
    ExpectState(path, VAULTION_TYPE_MOBILE, 0);
    SectorSizeScope sectors(512);
    const Bytes file = ReadFileBytes(path);
    // Decryption is refused with E_ACCESSDENIED, and the byte comparison shows the file is
    // unchanged.
    EXPECT_EQ(m_engine.DecryptFile(Wide(path)), E_ACCESSDENIED);
    EXPECT_EQ(ReadFileBytes(path), file);
}

TEST_F(MobileEngine, FailedLoginLeavesNoKeys)
{
    // Without Initialize no key can be made.
    CPvMobileAutoVaultionEngine engine;
    TestLog log;
    // The engine was never initialized, so Login fails at its first length, 1024, and logs the
    // failure with its code.
    const HRESULT hr = engine.Login(OwnerPassword(), 1024);
    const std::string text = log.Take();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(engine.GetEngineKeys().empty());
    EXPECT_EQ(engine.GetDefaultEngineKey(), nullptr);
    EXPECT_NE(text.find("CPvMobileAutoVaultionEngine::Login() - key length=1024 - failed to create engine key : 0x"),
              std::string::npos)
        << text;
    // No success line and no keys: a failed login leaves no partial key set.
    EXPECT_EQ(text.find("successfully created"), std::string::npos) << text;
}

class MobileEngineKeyBlocks : public MobileEngine {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so m_engine is initialized before m_others; TearDown undoes
        // them in reverse order.
        MobileEngine::SetUp();
        ASSERT_EQ(m_others.Initialize(), S_OK);
        AddCachedMobileKeys(m_others, StrangerPassword(), {k1024});
    }
    void TearDown() override
    {
        m_others.Uninitialize();
        MobileEngine::TearDown();
    }

    static void ExpectBlockEntries(const CPvVpKeyTransportEntries& entries)
    {
        // Entries are prefilled before each call, so exactly two entries (id 11 type 1, then id 12
        // type 5) shows the old content was replaced, not appended to.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0]->GetId(), 11u);
        EXPECT_EQ(entries[0]->GetType(), 1u);
        EXPECT_EQ(entries[1]->GetId(), 12u);
        EXPECT_EQ(entries[1]->GetType(), 5u);
    }

    // A list that holds something, to see that the call empties it.
    static void Prefill(CPvVpKeyTransportEntries& entries) { FillBlockEntries(entries); }

    // The stranger's only key, first in m_others' list.
    const CVmKey* Stranger1024() const { return m_others.GetEngineKeys().front(); }

    CPvMobileAutoVaultionEngine m_others;
};

TEST_F(MobileEngineKeyBlocks, SecondEngineKeyOpensTheSecondDek)
{
    AddCachedMobileKeys(m_engine, OwnerPassword(), {k1024, k2048});
    const std::vector<CVmKey*> keys = m_engine.GetEngineKeys();
    CPvVpmKeyBlock block;
    // The block wraps Deks for the stranger's 1024-bit key and the owner's 2048-bit key (keys[1]),
    // but not for the owner's 1024-bit key.
    BuildKeyBlock({Stranger1024(), keys[1]}, block);

    TestLog log;
    CPvVpKeyTransportEntries entries;
    Prefill(entries);
    DWORD length = 0;
    ASSERT_EQ(m_engine.DecryptKeyBlock(block, entries, length), S_OK);
    const std::string text = log.Take();
    ExpectBlockEntries(entries);
    // The output length is the length of the key that opened the block, here 2048.
    EXPECT_EQ(length, 2048u);
    // The first key opens nothing and lets the second try.
    EXPECT_EQ(Count(text, "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() : 0x8023010b (wrong password) ==\n"), 1u)
        << text;
    EXPECT_NE(text.find("   CPvMobileAutoVaultionEngine::DecryptKeyBlock() - engine key, key length=2048 - key block "
                        "is successfully decrypted\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("== CPvMobileAutoVaultionEngine::DecryptKeyBlock() - engine key : 0x0 ==\n"), std::string::npos)
        << text;
}

TEST_F(MobileEngineKeyBlocks, BlocksTheEngineKeysDoNotOpen)
{
    CPvVpmKeyBlock block;
    BuildKeyBlock({Stranger1024()}, block);
    CPvVpKeyTransportEntries entries;
    // 77 is a sentinel, used to show that failures leave the length unchanged.
    DWORD length = 77;

    // No engine keys at all.
    Prefill(entries);
    // With no engine keys the result is VM_E_NOT_FOUND, and the prefilled entries are still
    // emptied.
    EXPECT_EQ(m_engine.DecryptKeyBlock(block, entries, length), VM_E_NOT_FOUND);
    EXPECT_TRUE(entries.empty());

    // Keys, but none of them wraps a Dek.
    AddCachedMobileKeys(m_engine, OwnerPassword(), {k1024, k2048});
    Prefill(entries);
    // When keys exist but none opens a Dek, the result is VM_E_INVALID_ARG; entries are emptied
    // and the length keeps 77.
    EXPECT_EQ(m_engine.DecryptKeyBlock(block, entries, length), VM_E_INVALID_ARG);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(length, 77u);

    // A block without Deks opens for nobody.
    CPvVpmKeyBlock empty;
    EXPECT_EQ(m_engine.DecryptKeyBlock(empty, entries, length), VM_E_INVALID_ARG);
}

TEST_F(MobileEngineKeyBlocks, DamagedKeysStopAtTheFirstKeyThatOpens)
{
    AddCachedMobileKeys(m_engine, OwnerPassword(), {k1024, k2048});
    const std::vector<CVmKey*> keys = m_engine.GetEngineKeys();
    CPvVpmKeyBlock block;
    BuildKeyBlockWithDamagedKeys({keys[0], keys[1]}, block);

    TestLog log;
    CPvVpKeyTransportEntries entries;
    Prefill(entries);
    DWORD length = 77;
    // The first key's attempt fails while reading the block's keys, not with a wrong password, and
    // that failure ends the search.
    const HRESULT hr = m_engine.DecryptKeyBlock(block, entries, length);
    const std::string text = log.Take();
    EXPECT_TRUE(FAILED(hr));
    // VM_E_INVALID_ARG is the result when no key opens the block, so a different code shows the
    // read error was passed on.
    EXPECT_NE(hr, VM_E_INVALID_ARG);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(length, 77u);
    // The 2048-bit key, which could open the block too, is never tried.
    EXPECT_EQ(Count(text, "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() ==\n"), 1u) << text;
    EXPECT_NE(text.find("CPvMobileAutoVaultionEngine::DecryptKeyBlock() - failed to read keys from the BLOB : 0x"),
              std::string::npos)
        << text;

    // Keys that are no whole number of units are refused as damaged, not as
    // a wrong password.
    CPvVpmKeyBlock ragged;
    BuildKeyBlock({keys[0]}, ragged);
    const CVmByteBuffer& keysBlob = ragged.GetKeys();
    // Cutting 8 bytes off the keys blob leaves a size that is no whole number of units; this gives
    // HRESULT_FROM_WIN32(ERROR_INVALID_DATA), not the wrong-password code.
    ragged.SetKeys(CVmByteBuffer(keysBlob.GetData(), keysBlob.GetSize() - 8));
    EXPECT_EQ(m_engine.DecryptKeyBlock(ragged, entries, length), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
}

TEST_F(MobileEngineKeyBlocks, PasswordOpensWithoutTouchingTheEngineKeys)
{
    // The password's 1024-bit key is derived first and opens the block.
    CPvMobileAutoVaultionEngine owner;
    ASSERT_EQ(owner.Initialize(), S_OK);
    AddCachedMobileKeys(owner, OwnerPassword(), {k1024});
    CPvVpmKeyBlock block;
    // The block carries Deks for the stranger's and the owner's 1024-bit keys; the owner engine
    // that made it is uninitialized right after.
    BuildKeyBlock({Stranger1024(), owner.GetEngineKeys().front()}, block);
    owner.Uninitialize();

    // m_engine holds only the stranger's key, which could also open the block; the password path
    // must not rely on it.
    AddCachedMobileKeys(m_engine, StrangerPassword(), {k1024});
    const std::vector<CVmKey*> before = m_engine.GetEngineKeys();
    TestLog log;
    CPvVpKeyTransportEntries entries;
    DWORD length = 0;
    ASSERT_EQ(m_engine.DecryptKeyBlock(OwnerPassword(), block, entries, length), S_OK);
    const std::string text = log.Take();
    ExpectBlockEntries(entries);
    EXPECT_EQ(length, 1024u);
    // The engine key list equals the earlier snapshot pointer for pointer, so the key derived from
    // the password is not added to the engine.
    EXPECT_EQ(m_engine.GetEngineKeys(), before);
    EXPECT_NE(text.find("   CPvMobileAutoVaultionEngine::DecryptKeyBlock() - password, key length=1024 - key block is "
                        "successfully decrypted\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Mobil-Schl"), std::string::npos);

    // Without an initialised engine no key can be derived.
    CPvMobileAutoVaultionEngine idle;
    // An engine that was never initialized cannot derive the key; even on this failure the entries
    // are emptied.
    EXPECT_TRUE(FAILED(idle.DecryptKeyBlock(OwnerPassword(), block, entries, length)));
    EXPECT_TRUE(entries.empty());
}

}  // namespace
