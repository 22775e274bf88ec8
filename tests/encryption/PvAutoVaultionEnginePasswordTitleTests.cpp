/*
 * Tests how GetPasswordTitle picks a title for a file from lists of key sets. SetUp gives the
 * engine the owner's cached 2048-bit mobile key and a company common key numbered
 * kCommonKeyNumber, then encrypts one 900-byte file for both and leaves a second 900-byte file
 * plain. TitleOf builds one repository key set per list of (title, key id) pairs with AddKeySet,
 * then queries the engine. The tests expect the first title, across key sets in order, whose id
 * names a mobile entry of the file. A plain file, an empty key set list or no match gives an empty
 * title.
 */
#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"

#include "encryption/engine/PvAutoVaultionEngine.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace enctest;

namespace {

// Used both for the company entry the file is encrypted for and for a title whose id names that
// entry, which must still not win.
constexpr DWORD kCommonKeyNumber = 7;

using Titles = std::vector<std::pair<std::wstring, CVmKeyId>>;

// Each pair is added in order, and that order is what the engine walks. release() hands the set to
// keySets without the unique_ptr deleting it at the end of this scope.
void AddKeySet(CGoPtrVector<CPvVpmRepositoryKeySet>& keySets, const Titles& titles)
{
    CPvVpmPasswordTitleList list;
    for (const auto& [title, keyId] : titles) list.Add(title, keyId);
    auto keySet = std::make_unique<CPvVpmRepositoryKeySet>();
    keySet->Set(L"user", CPvVpmRepositoryKeySet::kDefaultAllowedTypes, CPvVpmKeyBlock(), list);
    keySets.Add(keySet.release());
}

class PasswordTitle : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_engine.Initialize(), S_OK);
        // Only the 2048-bit mobile key is cached, so a title naming the owner's 1024-bit id
        // matches no entry of the file.
        AddCachedMobileKeys(m_engine, OwnerPassword(), {k2048});
        CPvVpKeyTransportEntries entries;
        entries.Add(CompanyEntry(CompanyPassword(), k1024, VM_KEY_KIND_COMMON, kCommonKeyNumber).release());
        ASSERT_EQ(m_engine.SetKeys(entries), S_OK);

        // Encrypted for the owner's mobile key and the company's common key.
        SectorSizeScope sectors(512);
        // The file is encrypted under the same 512-byte sector size that TitleOf later sets.
        m_encrypted = m_folder / "encrypted.bin";
        WriteFileBytes(m_encrypted, PatternBytes(900, 1));
        ASSERT_EQ(m_engine.EncryptFile(Wide(m_encrypted), VAULTION_TYPE_MOBILE | VAULTION_TYPE_COMMON), S_OK);
        m_plain = m_folder / "plain.bin";
        WriteFileBytes(m_plain, PatternBytes(900, 2));
    }
    void TearDown() override { m_engine.Uninitialize(); }

    std::wstring TitleOf(const std::string& path, const std::vector<Titles>& keySetTitles, HRESULT expected = S_OK)
    {
        SectorSizeScope sectors(512);
        CGoPtrVector<CPvVpmRepositoryKeySet> keySets(true);
        for (const Titles& titles : keySetTitles) AddKeySet(keySets, titles);
        // Seeded with "stale" so that a call which never writes the title shows up; the tests
        // expect it to be overwritten, even with an empty string.
        std::wstring title = L"stale";
        EXPECT_EQ(m_engine.GetPasswordTitle(Wide(path), keySets, title, 0), expected);
        return title;
    }

    CPvAutoVaultionEngine m_engine;
    vmtest::TestScratchFolder m_folder{"password-title"};
    std::string m_encrypted;
    std::string m_plain;
};

TEST_F(PasswordTitle, FirstTitleNamingAMobileEntryWins)
{
    const CVmKeyId owner = MobileKeyId(OwnerPassword(), k2048);
    // Every row before "owner" is a near miss: the title must come from the first matching row, so
    // "owner again" never wins.
    const Titles first = {
        {L"no key id", CVmKeyId()},                    // names no key, so no file
        {L"company key", CVmKeyId(kCommonKeyNumber)},  // an entry's id, but not of a mobile entry
        {L"stranger", MobileKeyId(StrangerPassword(), k2048)},
        {L"owner's 1024-bit key", MobileKeyId(OwnerPassword(), k1024)},
        {L"owner", owner},
        {L"owner again", owner},
    };
    const Titles earlier = {{L"earlier key set", owner}};
    const Titles unrelated = {{L"stranger", MobileKeyId(StrangerPassword(), k2048)}};

    EXPECT_EQ(TitleOf(m_encrypted, {first}), L"owner");
    // Key sets are searched in list order: a match in an earlier set beats the same id in a later
    // one.
    EXPECT_EQ(TitleOf(m_encrypted, {earlier, first}), L"earlier key set");
    // A set with no match is passed over, and the search goes on into the next set.
    EXPECT_EQ(TitleOf(m_encrypted, {unrelated, first}), L"owner");
    // No set matches the file's mobile entry, so the title is cleared to empty.
    EXPECT_EQ(TitleOf(m_encrypted, {unrelated}), L"");
    // An empty list of key sets clears the title and still returns S_OK.
    EXPECT_EQ(TitleOf(m_encrypted, {}), L"");
    // A plain file has no entries and so no title.
    EXPECT_EQ(TitleOf(m_plain, {first}), L"");
}

TEST_F(PasswordTitle, UnreadableFileGivesItsErrorAndNoTitle)
{
    // The open error is passed through as the result, and the title is still cleared from "stale".
    EXPECT_EQ(TitleOf(m_folder / "missing.bin", {{{L"owner", MobileKeyId(OwnerPassword(), k2048)}}},
                      HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
              L"");
}

}  // namespace
