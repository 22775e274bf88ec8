// covers the engine's journal recovery (PvAutoVaultionEngineJournal).
// A child process runs one in-place operation and is killed with SIGKILL at
// every step it takes (each chunk kept in the journal, each chunk written,
// the trailer body, the header sector, the end of the file, the flush, the
// journal's removal); the next access of the file must finish the operation
// and leave the original content, byte for byte.
#include "VmJournalTestSupport.h"

#include "platform/TextConv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace enctest;

namespace {

int g_stepsSeen = 0;
int g_killAt = 0;

void CountStep(VmJournalStep, DWORD) { ++g_stepsSeen; }

void KillAtStep(VmJournalStep, DWORD)
{
    if (++g_stepsSeen == g_killAt) ::raise(SIGKILL);
}

// How the file is touched after the kill.
enum class NextAccess { StateQuery, SameOperation, Opposite };

HRESULT Access(CPvAutoVaultionEngine& engine, NextAccess access, JournalOp op, const std::string& path)
{
    const std::wstring wide = vmplat::Utf8ToWide(path);
    switch (access) {
    case NextAccess::StateQuery: {
        VaultionType state = 0;
        VaultionType user = 0;
        const HRESULT hr = engine.GetFileVaultionState(wide, state, user);
        EXPECT_EQ(state, FinalState(op));
        return hr;
    }
    case NextAccess::SameOperation: return RunOp(engine, op, path);
    default: return op == JournalOp::Decrypt ? engine.EncryptFile(wide, 0x08) : engine.DecryptFile(wide);
    }
}

class JournalInterruption : public testing::TestWithParam<JournalConfig> {};

TEST_P(JournalInterruption, EveryKillIsRecoveredByTheNextAccess)
{
    const JournalConfig config = GetParam();
    JournalTestScope scope(config.sectorSize);
    CPvAutoVaultionEngine& engine = OwnerEngine(config.algorithm);
    vmtest::TestScratchFolder folder("interruption");
    const std::string path = folder / "interrupted.bin";
    const Bytes original = PatternBytes(kTestFileSize, 21);

    for (const JournalOp op : {JournalOp::Encrypt, JournalOp::ReKey, JournalOp::Decrypt}) {
        SCOPED_TRACE(Name(op));
        // The steps of one uninterrupted run.
        PrepareFor(engine, op, path, original);
        const Bytes before = ReadFileBytes(path);
        g_stepsSeen = 0;
        CVmTranslationJournal::SetStepHookForTest(&CountStep);
        ASSERT_EQ(RunOp(engine, op, path), S_OK);
        CVmTranslationJournal::SetStepHookForTest(nullptr);
        const int steps = g_stepsSeen;
        ASSERT_GE(steps, op == JournalOp::ReKey ? 6 : 16);

        for (int kill = 1; kill <= steps; ++kill) {
            SCOPED_TRACE("killed at step " + std::to_string(kill));
            CVmTranslationFile::Remove(VmJournalPathFor(path));
            WriteFileBytes(path, before);
            ASSERT_TRUE(RunUntilKilled([&] {
                g_stepsSeen = 0;
                g_killAt = kill;
                CVmTranslationJournal::SetStepHookForTest(&KillAtStep);
                RunOp(engine, op, path);
            }));
            // Every step comes after the journal is durable, so the file
            // is always finished, never rolled back.
            const bool journalLeft = VmHasJournal(path);
            EXPECT_EQ(journalLeft, kill < steps);

            const auto access = static_cast<NextAccess>(kill % 3);
            EXPECT_EQ(Access(engine, access, op, path), S_OK);
            EXPECT_FALSE(VmHasJournal(path));
            const FileContent content = ContentOf(engine, path);
            EXPECT_TRUE(content.plain == original);
            if (access == NextAccess::StateQuery) {
                EXPECT_EQ(content.state, FinalState(op));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Configs, JournalInterruption,
                         testing::Values(JournalConfig{kAes, 512}, JournalConfig{kAes, 4096},
                                         JournalConfig{kTripleDes, 512}, JournalConfig{kTripleDes, 4096}),
                         [](const testing::TestParamInfo<JournalConfig>& param) { return ConfigName(param.param); });

}  // namespace
