/*
 * Tests CPvMobileAutoVaultionManager, first its Initialize/Uninitialize lifecycle and then a
 * shared logged-in manager. The manager is made once in SetUpTestSuite, initialized and given the
 * owner's password with default length 2048, and every LoggedInManager test uses it. Each TearDown
 * clears company keys, restores length 2048, drops key sets and clears hide-forced, so later tests
 * see the starting state. The tests check encryption, state queries and their log lines, company
 * keys, default key length, key-block decryption, password titles from repository key sets, and
 * forced attributes.
 */
#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"
#include "KeyBlockTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/manager/PvMobileAutoVaultionManager.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "encryption/trailer/VmFileAce.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "platform/FileAttributes.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace enctest;

namespace {

TEST(MobileManagerLifecycle, UninitializeOnlyAfterASuccessfulInitialize)
{
    // Held through the CPvMobileVaultionManager base, so every call here goes through that
    // interface.
    std::unique_ptr<CPvMobileVaultionManager> manager = std::make_unique<CPvMobileAutoVaultionManager>();
    TestLog log;
    // Uninitialize before any Initialize logs nothing and leaves all flags false.
    manager->Uninitialize();
    EXPECT_EQ(log.Take(), "");
    EXPECT_FALSE(manager->IsInitialized());
    EXPECT_FALSE(manager->IsProxy());
    EXPECT_FALSE(manager->IsSmartCardAvailable());
    EXPECT_EQ(manager->GetAvailableVaultionTypes(), 0u);

    ASSERT_EQ(manager->Initialize(), S_OK);
    EXPECT_TRUE(manager->IsInitialized());
    // The manager's Initialize runs the engine's Initialize, as its exit line in the log shows.
    EXPECT_NE(log.Take().find("== CPvMobileAutoVaultionEngine::Initialize() : 0x0 ==\n"), std::string::npos);
    EXPECT_FALSE(manager->IsSmartCardAvailable());

    manager->Uninitialize();
    EXPECT_FALSE(manager->IsInitialized());
    // The first Uninitialize logs the engine's line; a second one logs nothing, so it only acts
    // after a successful Initialize.
    EXPECT_NE(log.Take().find("== CPvAutoVaultionEngine::Uninitialize() ==\n"), std::string::npos);
    manager->Uninitialize();
    EXPECT_EQ(log.Take(), "");
}

// One manager logged in with the owner's password for the whole suite: the
// login derives three key pairs, which is done once.
class LoggedInManager : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_manager = new CPvMobileAutoVaultionManager;
        ASSERT_EQ(s_manager->Initialize(), S_OK);
        // The password login derives the three key pairs once for the whole suite; 2048 picks the
        // default key.
        ASSERT_EQ(s_manager->SetPassword(OwnerPassword(), 2048), S_OK);
    }
    static void TearDownTestSuite()
    {
        s_manager->Uninitialize();
        delete s_manager;
        s_manager = nullptr;
    }
    void SetUp() override { ASSERT_NE(s_manager, nullptr); }
    void TearDown() override
    {
        // Leave the suite's manager as SetUpTestSuite made it.
        CPvVpKeyTransportEntries none;
        // An empty entry list removes any company keys a test added.
        s_manager->SetKeys(none);
        EXPECT_EQ(s_manager->SetDefaultKeyLength(2048), S_OK);
        // An empty key-set vector replaces any titles a test installed.
        s_manager->SetRepositoryKeySets(CGoPtrVector<CPvVpmRepositoryKeySet>(true));
        s_manager->SetHideForced(false);
    }

    CPvMobileVaultionManager& Manager() { return *s_manager; }

    std::string NewFile(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_folder / name;
        WriteFileBytes(path, bytes);
        return path;
    }

    // Builds the exact exit line of GetFileVaultionState, e.g. StateLine("0", "(0x00000001)
    // 'none'", "(0x00000001) 'none'") gives "== CVmAutoVaultionManager::GetFileVaultionState() :
    // 0x0 - file state=(0x00000001) 'none', user access=(0x00000001) 'none' ==\n".
    static std::string StateLine(const char* code, const char* state, const char* access)
    {
        return std::string("== CVmAutoVaultionManager::GetFileVaultionState() : 0x") + code + " - file state=" + state +
               ", user access=" + access + " ==\n";
    }

    static CVmKeyId FirstEntryKeyId(const std::string& path)
    {
        CVmTranslationFile file;
        EXPECT_EQ(file.Open(path, CVmTranslationFile::Access::Read), S_OK);
        CVmFileMetadata record;
        EXPECT_EQ(record.ReadFromFile(file, path), S_OK);
        EXPECT_EQ(record.GetAceCount(), 1);
        // Expects a single access entry; with none, a default CVmKeyId is returned so the caller's
        // comparison fails instead of reading past the list.
        return record.GetAceCount() > 0 ? record.GetAces().front()->GetKeyId() : CVmKeyId();
    }

    static CPvMobileAutoVaultionManager* s_manager;
    vmtest::TestScratchFolder m_folder{"mobile-manager"};
    // Every test runs with the sector size held at 512 for its whole lifetime.
    SectorSizeScope m_sectors{512};
};

CPvMobileAutoVaultionManager* LoggedInManager::s_manager = nullptr;

TEST_F(LoggedInManager, EncryptQueryAndDecryptWithTheStateLog)
{
    const Bytes plain = PatternBytes(5000, 1);
    const std::string path = NewFile("state.bin", plain);
    TestLog log;
    VaultionType state = 0;
    VaultionType access = 0;
    ASSERT_EQ(Manager().GetFileVaultionState(Wide(path), state, access), S_OK);
    std::string text = log.Take();
    EXPECT_NE(text.find("== CVmAutoVaultionManager::GetFileVaultionState() - file='" + path + "' ==\n"),
              std::string::npos)
        << text;
    // A plain file reports 'none' (0x00000001) both as file state and as user access.
    EXPECT_NE(text.find(StateLine("0", "(0x00000001) 'none'", "(0x00000001) 'none'")), std::string::npos) << text;

    ASSERT_EQ(Manager().EncryptFile(Wide(path), VAULTION_TYPE_MOBILE), S_OK);
    // The file's only entry uses the login's default 2048-bit key.
    EXPECT_EQ(FirstEntryKeyId(path), MobileKeyId(OwnerPassword(), k2048));
    log.Take();
    ASSERT_EQ(Manager().GetFileVaultionState(Wide(path), state, access), S_OK);
    text = log.Take();
    EXPECT_NE(text.find(StateLine("0", "(0x00000008) 'mobile'", "(0x00000008) 'mobile'")), std::string::npos) << text;
    EXPECT_EQ(state, VAULTION_TYPE_MOBILE);
    EXPECT_EQ(access, VAULTION_TYPE_MOBILE);

    ASSERT_EQ(Manager().DecryptFile(Wide(path)), S_OK);
    EXPECT_EQ(ReadFileBytes(path), plain);
}

TEST_F(LoggedInManager, FailedQueryLogsTheCallersValues)
{
    TestLog log;
    VaultionType state = 0;
    VaultionType access = 0x80;
    // For a missing file the call returns VM_E_STATE_OPEN and leaves both outputs as the caller
    // set them; the log prints 0 as "nothing" and 0x80 as "unknown".
    EXPECT_EQ(Manager().GetFileVaultionState(Wide(m_folder / "missing.bin"), state, access), VM_E_STATE_OPEN);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(access, 0x80u);
    const std::string text = log.Take();
    EXPECT_NE(text.find(StateLine("8023011f", "(0x00000000) nothing", "(0x00000080) unknown")), std::string::npos)
        << text;
}

TEST_F(LoggedInManager, CompanyKeysGetEntriesOfTheirOwn)
{
    // After the password login alone, no types are available and HasKeys is false, so the login's
    // mobile keys are not counted here.
    EXPECT_EQ(Manager().GetAvailableVaultionTypes(), 0u);
    EXPECT_FALSE(s_manager->HasKeys());
    CPvVpKeyTransportEntries entries;
    // A common key (id 7) from the company password and an individual key (id 8) from the
    // stranger's password; release hands each object to the list.
    entries.Add(CompanyEntry(CompanyPassword(), k1024, VM_KEY_KIND_COMMON, 7).release());
    entries.Add(CompanyEntry(StrangerPassword(), k1024, VM_KEY_KIND_INDIVIDUAL, 8).release());
    ASSERT_EQ(Manager().SetKeys(entries), S_OK);
    EXPECT_TRUE(s_manager->HasKeys());
    // The common key serves as group key too.
    EXPECT_EQ(Manager().GetAvailableVaultionTypes(),
              VAULTION_TYPE_COMMON | VAULTION_TYPE_INDIVIDUAL | VAULTION_TYPE_GROUP);

    const Bytes plain = PatternBytes(2000, 2);
    const std::string path = NewFile("company.bin", plain);
    // Asking for mobile and common writes entries for both: the file state lists 'common',
    // 'mobile' (0x0a), while this manager's user access shows only 'mobile'.
    ASSERT_EQ(Manager().EncryptFile(Wide(path), VAULTION_TYPE_MOBILE | VAULTION_TYPE_COMMON), S_OK);
    TestLog log;
    VaultionType state = 0;
    VaultionType access = 0;
    ASSERT_EQ(Manager().GetFileVaultionState(Wide(path), state, access), S_OK);
    const std::string text = log.Take();
    EXPECT_NE(text.find(StateLine("0", "(0x0000000a) 'common', 'mobile'", "(0x00000008) 'mobile'")), std::string::npos)
        << text;

    // The company's key alone opens the file.
    CPvMobileAutoVaultionEngine company;
    ASSERT_EQ(company.Initialize(), S_OK);
    // An engine holding only the company's common key gets common access, so the common entry
    // opens the file on its own.
    ASSERT_EQ(company.CreateEngineKey(*CompanyEntry(CompanyPassword(), k1024, VM_KEY_KIND_COMMON, 7)), S_OK);
    ASSERT_EQ(company.GetFileVaultionState(Wide(path), state, access), S_OK);
    EXPECT_EQ(access, VAULTION_TYPE_COMMON);
    company.Uninitialize();
}

TEST_F(LoggedInManager, DefaultKeyLengthPicksTheKeyForNewFiles)
{
    // With length 1024 set, new files get an entry for the owner's 1024-bit key; 3072 is no login
    // length and gives VM_E_NOT_FOUND.
    ASSERT_EQ(Manager().SetDefaultKeyLength(1024), S_OK);
    const std::string path = NewFile("short.bin", PatternBytes(600, 3));
    ASSERT_EQ(Manager().EncryptFile(Wide(path), VAULTION_TYPE_MOBILE), S_OK);
    EXPECT_EQ(FirstEntryKeyId(path), MobileKeyId(OwnerPassword(), k1024));
    EXPECT_EQ(Manager().SetDefaultKeyLength(3072), VM_E_NOT_FOUND);
}

TEST_F(LoggedInManager, KeyBlocksOpenWithTheLoginOrAPassword)
{
    CPvMobileAutoVaultionEngine others;
    ASSERT_EQ(others.Initialize(), S_OK);
    AddCachedMobileKeys(others, StrangerPassword(), {k1024});
    AddCachedMobileKeys(others, OwnerPassword(), {k1024});
    const std::vector<CVmKey*> keys = others.GetEngineKeys();
    CPvVpmKeyBlock block;
    // The block wraps Deks for the stranger's and the owner's 1024-bit keys.
    BuildKeyBlock({keys[0], keys[1]}, block);

    CPvVpKeyTransportEntries entries;
    DWORD length = 0;
    // The login's keys open it through the owner's 1024-bit entry, so the reported length is 1024.
    ASSERT_EQ(s_manager->DecryptKeyBlock(block, entries, length), S_OK);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(length, 1024u);

    length = 0;
    // The password path derives the stranger's 1024-bit key, which also opens the block; the list
    // again holds two entries, not four.
    ASSERT_EQ(s_manager->DecryptKeyBlockWithPassword(StrangerPassword(), block, entries, length), S_OK);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(length, 1024u);
    others.Uninitialize();
}

TEST_F(LoggedInManager, PasswordTitleComesFromTheKeySetCopies)
{
    const std::string path = NewFile("title.bin", PatternBytes(800, 4));
    ASSERT_EQ(Manager().EncryptFile(Wide(path), VAULTION_TYPE_MOBILE), S_OK);

    std::wstring title = L"stale";
    BOOL sameTitle = TRUE;
    // With no key sets installed the title is empty, so the stale text is overwritten.
    EXPECT_EQ(Manager().GetPasswordTitle(Wide(path), title, &sameTitle), S_OK);
    EXPECT_EQ(title, L"");
    EXPECT_EQ(sameTitle, TRUE);

    {
        CPvVpmPasswordTitleList titles;
        // The title is tied to the owner's 2048-bit key id, which is the key of the file's only
        // entry.
        titles.Add(L"USB stick", MobileKeyId(OwnerPassword(), k2048));
        CGoPtrVector<CPvVpmRepositoryKeySet> keySets(true);
        keySets.Add(new CPvVpmRepositoryKeySet("S-1-5-21-1"));
        keySets.front()->Set(L"user", 0x0B, CPvVpmKeyBlock(), titles);
        s_manager->SetRepositoryKeySets(keySets);
    }
    // The manager keeps copies: the list it was given is gone.
    sameTitle = FALSE;
    // The title still resolves after the local key-set vector has been destroyed; sameTitle reads
    // FALSE afterwards.
    EXPECT_EQ(Manager().GetPasswordTitle(Wide(path), title, &sameTitle), S_OK);
    EXPECT_EQ(title, L"USB stick");
    EXPECT_EQ(sameTitle, FALSE);
    // A null flag pointer is accepted and the title is still returned.
    EXPECT_EQ(Manager().GetPasswordTitle(Wide(path), title, nullptr), S_OK);
    EXPECT_EQ(title, L"USB stick");
}

TEST_F(LoggedInManager, AStateQueryReadsWithTheLoginsKeysAndTheKeySetTitles)
{
    const std::string encrypted = NewFile("mine.bin", PatternBytes(800, 5));
    ASSERT_EQ(Manager().EncryptFile(Wide(encrypted), VAULTION_TYPE_MOBILE), S_OK);
    const std::string plain = NewFile("plain.bin", PatternBytes(800, 6));
    CPvVpmPasswordTitleList titles;
    titles.Add(L"USB stick", MobileKeyId(OwnerPassword(), k2048));
    CGoPtrVector<CPvVpmRepositoryKeySet> keySets(true);
    keySets.Add(new CPvVpmRepositoryKeySet("S-1-5-21-1"));
    keySets.front()->Set(L"user", 0x0B, CPvVpmKeyBlock(), titles);
    s_manager->SetRepositoryKeySets(keySets);

    const std::unique_ptr<CVmFileStateQuery> query = Manager().CreateStateQuery();
    ASSERT_NE(query, nullptr);
    // The query reports the code, file state, user access and title for one path; the encrypted
    // file yields mobile state and access and the installed title.
    VmFileStateAnswer answer = query->Read(encrypted, true);
    EXPECT_EQ(answer.code, S_OK);
    EXPECT_EQ(answer.fileState, VAULTION_TYPE_MOBILE);
    EXPECT_EQ(answer.userAccess, VAULTION_TYPE_MOBILE);
    EXPECT_EQ(answer.title, L"USB stick");
    answer = query->Read(plain, true);
    EXPECT_EQ(answer.code, S_OK);
    // A plain file yields no access and an empty title.
    EXPECT_EQ(answer.userAccess, VAULTION_TYPE_NONE);
    EXPECT_EQ(answer.title, L"");
}

TEST_F(LoggedInManager, ForcedAttributesAreTheEngines)
{
    EXPECT_FALSE(Manager().IsHideForced());
    Manager().SetHideForced(true);
    EXPECT_TRUE(Manager().IsHideForced());

    const std::string path = NewFile("hidden.bin", PatternBytes(100, 5));
    ASSERT_EQ(Manager().EncryptFile(Wide(path), VAULTION_TYPE_MOBILE), S_OK);
    // With hide forced, encryption leaves the file read-only on disk, yet
    // GetFileAttributesHideForced reports neither read-only nor hidden.
    EXPECT_NE(vmplat::GetFileAttributes(path) & FILE_ATTRIBUTE_READONLY, 0u);
    DWORD attributes = 0;
    ASSERT_EQ(Manager().GetFileAttributesHideForced(path, attributes), S_OK);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    ASSERT_EQ(Manager().DecryptFile(Wide(path)), S_OK);
    // Decryption clears the read-only attribute again.
    EXPECT_EQ(vmplat::GetFileAttributes(path) & FILE_ATTRIBUTE_READONLY, 0u);
}

}  // namespace
