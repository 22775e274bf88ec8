// covers the engine's journal recovery (PvAutoVaultionEngineJournal) from
// journals of earlier formats, as a version of this program left them when
// it was killed: the first format (two slots, one chunk per flush), the
// chunk being rewritten torn (its first sector written, the rest old), and
// the second (groups of chunks, the growth recorded, nothing recorded of
// the file as found), killed after its second chunk; each under encryption
// and under decryption.
#include "VmJournalTestSupport.h"

#include "platform/TextConv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

using namespace enctest;

namespace {

const std::string kJournalFixtureDir = std::string(VM_TEST_DATA_DIR) + "/journal/";
// The fixtures' chunk size and plain content.
constexpr DWORD kFixtureChunkSize = 4096;
constexpr std::size_t kFixtureSize = 3 * kFixtureChunkSize + 700;
constexpr unsigned kFixtureSeed = 61;

TEST(VmJournalFixture, JournalsOfEarlierFormatsAreFinished)
{
    const struct {
        const char* name;
        VaultionType finalState;
    } cases[] = {
        {"encrypting-v1", 0x08},
        {"decrypting-v1", 0x01},
        {"encrypting-v2", 0x08},
        {"decrypting-v2", 0x01},
    };
    JournalTestScope scope(512);
    CPvAutoVaultionEngine& engine = OwnerEngine(kAes);
    const Bytes original = PatternBytes(kFixtureSize, kFixtureSeed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TestScratchFolder folder("journal-fixture");
        const std::string path = folder / "file.bin";
        const Bytes half = ReadFileBytes(kJournalFixtureDir + c.name + ".bin");
        ASSERT_FALSE(half.empty());
        WriteFileBytes(path, half);
        WriteFileBytes(VmJournalPathFor(path), ReadFileBytes(kJournalFixtureDir + c.name + ".vmjournal"));

        {
            CVmTranslationJournal journal;
            auto loaded = CVmTranslationJournal::LoadResult::Absent;
            ASSERT_EQ(journal.Load(path, loaded, false), S_OK);
            ASSERT_EQ(loaded, CVmTranslationJournal::LoadResult::Loaded);
            EXPECT_EQ(journal.GetRecord().chunkSize, kFixtureChunkSize);
        }

        VaultionType state = 0;
        VaultionType access = 0;
        ASSERT_EQ(engine.GetFileVaultionState(vmplat::Utf8ToWide(path), state, access), S_OK);
        EXPECT_EQ(state, c.finalState);
        EXPECT_FALSE(VmHasJournal(path));
        const FileContent content = ContentOf(engine, path);
        EXPECT_EQ(content.state, c.finalState);
        EXPECT_TRUE(content.plain == original);
    }
}

}  // namespace
