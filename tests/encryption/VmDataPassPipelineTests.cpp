// covers the data pass's read-ahead (VmDataPassPipeline, VmDataPassWorker)
// inside the journalled operations: chunks read and translated ahead of the
// one being written must never reach the journal or the file before their
// turn, and a read ahead that fails ends the operation with the read's code
// and a file the next access finishes.
#include "VmJournalTestSupport.h"

#include "encryption/translation/VmDataPassWorker.h"
#include "platform/TextConv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using namespace enctest;

namespace {

// Chunk `index` of the bytes, up to `end` at most: where the file first
// grows with zeros (FAT, exFAT), what it grew by is no chunk's.
Bytes ChunkOf(const Bytes& bytes, DWORD index, std::size_t end = SIZE_MAX)
{
    const std::size_t first = std::size_t{index} * kTestChunkSize;
    const std::size_t last = std::min({bytes.size(), end, first + kTestChunkSize});
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.begin() + static_cast<std::ptrdiff_t>(last));
}

// Where the journal says the pass stood: the chunk it resumes at, or -1
// when there is no journal.
long ResumeAt(const std::string& path)
{
    CVmTranslationJournal journal;
    CVmTranslationJournal::LoadResult loaded = CVmTranslationJournal::LoadResult::Absent;
    if (FAILED(journal.Load(path, loaded, false)) || loaded != CVmTranslationJournal::LoadResult::Loaded) return -1;
    CVmTranslationJournal::Resume resume;
    return journal.FindResume(resume) == S_OK ? static_cast<long>(resume.next) : -1;
}

// Where the child is killed: the step, the chunk it is reached for.
VmJournalStep g_pipelineKillStep = VmJournalStep::JournalWritten;
DWORD g_killChunk = 0;

void KillWithChunksAhead(VmJournalStep step, DWORD index)
{
    if (step != g_pipelineKillStep || index != g_killChunk) return;
    // Every chunk queued ahead is read and translated by now.
    CVmDataPassWorker::WaitIdleForTest();
    ::raise(SIGKILL);
}

class DataPassPipeline : public testing::TestWithParam<JournalConfig> {};

TEST_P(DataPassPipeline, KillWithChunksTranslatedAheadLeavesThemUntouched)
{
    const JournalConfig config = GetParam();
    JournalTestScope scope(config.sectorSize);
    CPvAutoVaultionEngine& engine = OwnerEngine(config.algorithm);
    vmtest::TestScratchFolder folder("data-pass");
    const std::string path = folder / "ahead.bin";
    const Bytes original = PatternBytes(kTestFileSize, 51);
    const struct {
        VmJournalStep step;
        DWORD chunk;
    } kills[] = {
        {VmJournalStep::SlotWritten, 0},
        {VmJournalStep::ChunkWritten, 0},
        {VmJournalStep::SlotWritten, 2},
        {VmJournalStep::ChunkWritten, 2},
    };
    for (const JournalOp op : {JournalOp::Encrypt, JournalOp::Decrypt}) {
        for (const auto& kill : kills) {
            const bool written = kill.step == VmJournalStep::ChunkWritten;
            SCOPED_TRACE(std::string(Name(op)) + (written ? ", chunk " : ", slot ") + std::to_string(kill.chunk));
            PrepareFor(engine, op, path, original);
            const Bytes before = ReadFileBytes(path);
            ASSERT_TRUE(RunUntilKilled([&] {
                g_pipelineKillStep = kill.step;
                g_killChunk = kill.chunk;
                CVmTranslationJournal::SetStepHookForTest(&KillWithChunksAhead);
                RunOp(engine, op, path);
            }));

            // The journal resumes no later than after the group of the
            // chunk killed at; the chunks after it, prepared ahead, are
            // still as they were in the file.
            const DWORD groupEnd =
                kill.chunk - kill.chunk % CVmTranslationJournal::kGroupChunks + CVmTranslationJournal::kGroupChunks;
            const long resume = ResumeAt(path);
            EXPECT_GE(resume, 0);
            EXPECT_LE(resume, static_cast<long>(groupEnd));
            const Bytes after = ReadFileBytes(path);
            for (DWORD ahead = kill.chunk + 1; ahead <= kill.chunk + 2; ++ahead)
                EXPECT_TRUE(ChunkOf(after, ahead, before.size()) == ChunkOf(before, ahead)) << "chunk " << ahead;

            VaultionType state = 0;
            VaultionType access = 0;
            EXPECT_EQ(engine.GetFileVaultionState(vmplat::Utf8ToWide(path), state, access), S_OK);
            EXPECT_EQ(state, FinalState(op));
            EXPECT_FALSE(VmHasJournal(path));
            EXPECT_TRUE(ContentOf(engine, path).plain == original);
        }
    }
}

// Fails the data pass's read of one chunk of the file with `error`, on
// whatever thread reads it.
class ReadRefuser : public IVmTranslationFileObserver {
public:
    ReadRefuser(std::string path, LONGLONG offset, int error)
        : m_path(std::move(path)), m_offset(offset), m_error(error)
    {}
    HRESULT OnCreate(const std::string&) override { return S_OK; }
    HRESULT OnWrite(const std::string&, LONGLONG, const BYTE*, DWORD) override { return S_OK; }
    HRESULT OnSetEnd(const std::string&, LONGLONG) override { return S_OK; }
    HRESULT OnFlush(const std::string&) override { return S_OK; }
    HRESULT OnRemove(const std::string&) override { return S_OK; }
    HRESULT OnFlushFolder(const std::string&) override { return S_OK; }
    int OnReadErrno(const std::string& path, LONGLONG offset, DWORD) override
    {
        if (path != m_path || offset != m_offset) return 0;
        ++refused;
        return m_error;
    }

    std::atomic<int> refused{0};

private:
    std::string m_path;
    LONGLONG m_offset;
    int m_error;
};

TEST_P(DataPassPipeline, FailedReadAheadEndsWithTheReadsCodeAndIsFinishedLater)
{
    const JournalConfig config = GetParam();
    JournalTestScope scope(config.sectorSize);
    CPvAutoVaultionEngine& engine = OwnerEngine(config.algorithm);
    vmtest::TestScratchFolder folder("data-pass");
    const std::string path = folder / "unreadable.bin";
    const Bytes original = PatternBytes(kTestFileSize, 61);
    // A device pulled under the read.
    const int error = ENODEV;
    const HRESULT code = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
    for (const JournalOp op : {JournalOp::Encrypt, JournalOp::Decrypt}) {
        // Chunk 2 is read while chunk 0 is written; chunk 4, the last and
        // partial one, after chunk 1 has been handed back.
        for (const DWORD chunk : {DWORD{1}, DWORD{2}, DWORD{4}}) {
            SCOPED_TRACE(std::string(Name(op)) + ", chunk " + std::to_string(chunk));
            PrepareFor(engine, op, path, original);
            const Bytes before = ReadFileBytes(path);
            ReadRefuser refuser(path, LONGLONG{chunk} * kTestChunkSize, error);
            CVmTranslationFile::SetObserverForTest(&refuser);
            const HRESULT hr = RunOp(engine, op, path);
            CVmTranslationFile::SetObserverForTest(nullptr);
            EXPECT_EQ(hr, code);
            EXPECT_EQ(refuser.refused.load(), 1);

            // It and the chunks after it are untouched, and the journal
            // does not take them for done. An encryption reads its last
            // chunk first for the journal's record of the file as found,
            // and stops there before any journal is written.
            const long resume = ResumeAt(path);
            EXPECT_EQ(resume < 0, op == JournalOp::Encrypt && chunk == 4) << resume;
            EXPECT_LE(resume, static_cast<long>(chunk));
            const Bytes after = ReadFileBytes(path);
            for (DWORD rest = chunk; rest <= 4; ++rest)
                EXPECT_TRUE(ChunkOf(after, rest, before.size()) == ChunkOf(before, rest)) << "chunk " << rest;

            EXPECT_EQ(RunOp(engine, op, path), S_OK);
            EXPECT_FALSE(VmHasJournal(path));
            const FileContent content = ContentOf(engine, path);
            EXPECT_EQ(content.state, FinalState(op));
            EXPECT_TRUE(content.plain == original);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Configs, DataPassPipeline,
                         testing::Values(JournalConfig{kAes, 512}, JournalConfig{kTripleDes, 4096}),
                         [](const testing::TestParamInfo<JournalConfig>& param) { return ConfigName(param.param); });

// Work runs in the order posted, and a child made by fork() gets a worker of
// its own.
TEST(DataPassWorker, RunsInOrderAndAgainAfterFork)
{
    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 20; ++i) {
        CVmDataPassWorker::Post([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    }
    CVmDataPassWorker::WaitIdleForTest();
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<bool> ran{false};
        CVmDataPassWorker::Post([&ran] { ran = true; });
        CVmDataPassWorker::WaitIdleForTest();
        ::_exit(ran ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
