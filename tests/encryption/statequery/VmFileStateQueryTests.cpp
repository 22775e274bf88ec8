// covers CVmFileStateQuery against the engine the local manager reads states
// with, and its use from many threads beside that engine.
#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/engine/PvAutoVaultionEngine.h"
#include "encryption/engine/VmFileStateQuery.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/TextConv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace enctest;

namespace {

// Refuses the removal of one file (the journal), so that an encryption ends
// with the journal still beside its file.
class KeepJournal : public IVmTranslationFileObserver {
public:
    // Holds the journal path whose removal will be refused.
    explicit KeepJournal(std::string journal) : m_journal(std::move(journal)) {}
    HRESULT OnCreate(const std::string&) override { return S_OK; }
    HRESULT OnWrite(const std::string&, LONGLONG, const BYTE*, DWORD) override { return S_OK; }
    HRESULT OnSetEnd(const std::string&, LONGLONG) override { return S_OK; }
    HRESULT OnFlush(const std::string&) override { return S_OK; }
    // Only the journal's removal fails, with access denied. Every other callback returns S_OK, so
    // the encryption otherwise runs as usual.
    HRESULT OnRemove(const std::string& path) override
    {
        return path == m_journal ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : S_OK;
    }
    HRESULT OnFlushFolder(const std::string&) override { return S_OK; }

private:
    std::string m_journal;
};

// The name becomes the suffix of each instantiated test's name.
struct FileCase {
    const char* name;
    // Makes the file at the path with the owner's and the stranger's engine.
    std::function<void(const std::string& path, CPvAutoVaultionEngine& owner, CPvAutoVaultionEngine& stranger)> make;
};

class StateQuery : public testing::TestWithParam<FileCase> {
protected:
    // The engines are built once and shared by every case in the suite. The owner caches 2048- and
    // 1024-bit keys for its own password; the stranger caches only a 2048-bit key for its
    // password.
    static void SetUpTestSuite()
    {
        s_owner = new CPvAutoVaultionEngine;
        s_stranger = new CPvAutoVaultionEngine;
        ASSERT_EQ(s_owner->Initialize(), S_OK);
        ASSERT_EQ(s_stranger->Initialize(), S_OK);
        AddCachedMobileKeys(*s_owner, OwnerPassword(), {k2048, k1024});
        AddCachedMobileKeys(*s_stranger, StrangerPassword(), {k2048});
    }
    static void TearDownTestSuite()
    {
        delete s_owner;
        delete s_stranger;
    }

    // Three titles: one whose default key id names no key, one for the stranger's 2048-bit key and
    // one for the owner's. KeySets builds the same list, so the query and the engine can report
    // the same titles.
    static std::vector<CVmFileStateQuery::PasswordTitle> Titles()
    {
        return {{CVmKeyId(), L"names no key"},
                {MobileKeyId(StrangerPassword(), k2048), L"stranger"},
                {MobileKeyId(OwnerPassword(), k2048), L"owner"}};
    }
    // Wraps the titles as a single repository key set for GetPasswordTitle. release hands the
    // pointer from the unique_ptr to the vector.
    static CGoPtrVector<CPvVpmRepositoryKeySet> KeySets()
    {
        CPvVpmPasswordTitleList list;
        for (const auto& title : Titles()) list.Add(title.title, title.keyId);
        CGoPtrVector<CPvVpmRepositoryKeySet> keySets(true);
        auto keySet = std::make_unique<CPvVpmRepositoryKeySet>();
        keySet->Set(L"user", CPvVpmRepositoryKeySet::kDefaultAllowedTypes, CPvVpmKeyBlock(), list);
        keySets.Add(keySet.release());
        return keySets;
    }

    static inline CPvAutoVaultionEngine* s_owner = nullptr;
    static inline CPvAutoVaultionEngine* s_stranger = nullptr;
    SectorSizeScope m_sectors{512};
    vmtest::TestScratchFolder m_folder{"state-query"};
};

void Encrypt(CPvAutoVaultionEngine& engine, const std::string& path)
{
    // 5000 bytes of pattern 3. An ASSERT that fails ends only this helper.
    WriteFileBytes(path, PatternBytes(5000, 3));
    ASSERT_EQ(engine.EncryptFile(vmplat::Utf8ToWide(path), VAULTION_TYPE_MOBILE), S_OK);
}

// An encryption that ends with its journal still beside the file, as after
// an interruption.
void EncryptLeavingJournal(CPvAutoVaultionEngine& engine, const std::string& path)
{
    WriteFileBytes(path, PatternBytes(5000, 4));
    KeepJournal keep(VmJournalPathFor(path));
    // Set only around the one encryption, so removals by other cases are not refused.
    CVmTranslationFile::SetObserverForTest(&keep);
    // The result is not checked; only the journal left behind is.
    engine.EncryptFile(vmplat::Utf8ToWide(path), VAULTION_TYPE_MOBILE);
    CVmTranslationFile::SetObserverForTest(nullptr);
    ASSERT_TRUE(VmHasJournal(path));
}

TEST_P(StateQuery, AnswersAsTheEngineDoesOrLeavesTheFileToIt)
{
    const std::string path = m_folder / "file.bin";
    GetParam().make(path, *s_owner, *s_stranger);
    CVmFileStateQuery query(s_owner->GetEngineKeys(), Titles());
    // The query reads before the engine does, so a journal seen afterwards is one the query left
    // in place.
    const VmFileStateAnswer answer = query.Read(path, true);

    const bool journalled = VmHasJournal(path);
    if (journalled) {
        // The engine finishes the journal before it answers: the file is
        // its to read, and the query changed nothing.
        EXPECT_EQ(answer.code, S_FALSE);
    }
    VaultionType state = 0;
    VaultionType access = 0;
    // Called after the query because it finishes any journal, and so changes the file the query
    // saw.
    const HRESULT code = s_owner->GetFileVaultionState(vmplat::Utf8ToWide(path), state, access);
    std::wstring title;
    // Its result is not checked; the title is compared only on the path without a journal.
    s_owner->GetPasswordTitle(vmplat::Utf8ToWide(path), KeySets(), title, 0);
    if (journalled) {
        EXPECT_FALSE(VmHasJournal(path));
        // Once finished, the query reads it as the engine does.
        const VmFileStateAnswer again = query.Read(path, true);
        EXPECT_EQ(again.code, code);
        EXPECT_EQ(again.fileState, state);
        EXPECT_EQ(again.userAccess, access);
        return;
    }
    EXPECT_EQ(answer.code, code);
    EXPECT_EQ(answer.fileState, state);
    EXPECT_EQ(answer.userAccess, access);
    EXPECT_EQ(answer.title, title);
}

// Vanished makes no file at all, and Fifo makes a named pipe, not a regular file.
INSTANTIATE_TEST_SUITE_P(
    Files, StateQuery,
    testing::Values(
        FileCase{"Plain", [](const std::string& path, auto&, auto&) { WriteFileBytes(path, PatternBytes(700, 1)); }},
        FileCase{"Empty", [](const std::string& path, auto&, auto&) { WriteFileBytes(path, Bytes()); }},
        FileCase{"ForTheUser", [](const std::string& path, auto& owner, auto&) { Encrypt(owner, path); }},
        FileCase{"ForAnotherPassword", [](const std::string& path, auto&, auto& stranger) { Encrypt(stranger, path); }},
        FileCase{"DamagedTrailer",
                 [](const std::string& path, auto& owner, auto&) {
                     Encrypt(owner, path);
                     Bytes bytes = ReadFileBytes(path);
                     // Flips the 32 bytes starting 512 before the end of the encrypted file.
                     for (std::size_t i = bytes.size() - 512; i < bytes.size() - 480; ++i) bytes[i] ^= 0x5A;
                     WriteFileBytes(path, bytes);
                 }},
        FileCase{"LiveJournal",
                 [](const std::string& path, auto& owner, auto&) { EncryptLeavingJournal(owner, path); }},
        FileCase{"Fifo", [](const std::string& path, auto&, auto&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        FileCase{"Vanished", [](const std::string&, auto&, auto&) {}}),
    [](const testing::TestParamInfo<FileCase>& row) { return std::string(row.param.name); });

// Twelve files: the even-numbered ones are encrypted for the owner and the odd ones are plain. A
// separate engine holds only the owner's 2048-bit key and supplies the query's keys. Every read,
// even one after that engine is uninitialized, must give S_OK with the expected access and title.
TEST_F(StateQuery, ThreadsReadBesideTheEngineAndOutliveItsKeys)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back(m_folder / ("f" + std::to_string(i)));
        if (i % 2 == 0) Encrypt(*s_owner, paths.back());
        else WriteFileBytes(paths.back(), PatternBytes(900, static_cast<unsigned>(i)));
    }
    CPvAutoVaultionEngine engine;
    ASSERT_EQ(engine.Initialize(), S_OK);
    AddCachedMobileKeys(engine, OwnerPassword(), {k2048});
    const CVmFileStateQuery query(engine.GetEngineKeys(), Titles());

    std::atomic<int> wrong{0};
    std::atomic<bool> keysGone{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        // Each thread gets its own Copy, owned by a shared_ptr captured by value.
        readers.emplace_back([&, copy = std::shared_ptr<CVmFileStateQuery>(query.Copy())] {
            // At least three rounds, and more until keysGone is set, so reads also run after
            // Uninitialize.
            for (int round = 0; round < 3 || !keysGone; ++round) {
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    const VmFileStateAnswer answer = copy->Read(paths[i], true);
                    const bool encrypted = i % 2 == 0;
                    // Mismatches are counted atomically and checked once, after the join.
                    if (answer.code != S_OK ||
                        answer.userAccess != (encrypted ? VAULTION_TYPE_MOBILE : VAULTION_TYPE_NONE) ||
                        answer.title != (encrypted ? L"owner" : L""))
                        ++wrong;
                }
            }
        });
    }
    // Meanwhile the engine works on a file of its own, then lets go of its
    // keys; the queries hold their own.
    const std::string busy = m_folder / "busy";
    for (int i = 0; i < 3; ++i) {
        WriteFileBytes(busy, PatternBytes(20000, 9));
        EXPECT_EQ(engine.EncryptFile(vmplat::Utf8ToWide(busy), VAULTION_TYPE_MOBILE), S_OK);
    }
    // Done before the flag is set, so the readers' last rounds run without the engine's keys.
    engine.Uninitialize();
    keysGone = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong, 0);
}

// a/f is plain and b/f still has its journal. The query must find the journal through whatever
// name leads to b/f, judged by where the name leads at the time of the read.
TEST_F(StateQuery, EveryNameOfAFileFindsItsJournalAlsoAfterAFolderLinkMoves)
{
    ASSERT_EQ(::mkdir((m_folder / "a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_folder / "b").c_str(), 0700), 0);
    WriteFileBytes(m_folder / "a/f", PatternBytes(700, 5));
    EncryptLeavingJournal(*s_owner, m_folder / "b/f");
    ASSERT_EQ(::symlink("a", (m_folder / "dir").c_str()), 0);
    ASSERT_EQ(::symlink("b/f", (m_folder / "alias").c_str()), 0);
    CVmFileStateQuery query(s_owner->GetEngineKeys(), Titles());

    // Through the link to a, the name leads to the plain file.
    EXPECT_EQ(query.Read(m_folder / "dir/f", false).userAccess, VAULTION_TYPE_NONE);
    // The same name through the same link, which now leads elsewhere.
    ASSERT_EQ(::unlink((m_folder / "dir").c_str()), 0);
    ASSERT_EQ(::symlink("b", (m_folder / "dir").c_str()), 0);
    // The same string now leads to b/f. The journal's S_FALSE shows that the query does not reuse
    // what this name gave before.
    EXPECT_EQ(query.Read(m_folder / "dir/f", false).code, S_FALSE);
    EXPECT_EQ(query.Read(m_folder / "alias", false).code, S_FALSE);
    // a is a real folder, so a/../b/f names b/f.
    EXPECT_EQ(query.Read(m_folder / "a/../b/f", false).code, S_FALSE);
    EXPECT_EQ(query.Read(m_folder / "a/f", false).userAccess, VAULTION_TYPE_NONE);
}

}  // namespace
