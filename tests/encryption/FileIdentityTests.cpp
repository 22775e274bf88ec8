// covers how the engine (PvAutoVaultionEngine, its journal, VmTranslationFile)
// handles a file by what it is rather than by the name used: special files,
// names through symbolic and hard links, and a writer that takes no lock.
#include "VmJournalTestSupport.h"

#include "EncryptionTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/engine/VmTranslationWatch.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "encryption/trailer/VmOwnWriteMark.h"
#include "platform/FileNumbers.h"
#include "tests/support/TestFuseFatFolder.h"
#include "tests/support/TestLoopExt4Folder.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

using namespace enctest;

namespace {

// What every entry point of the engine answers for one path.
struct Answers {
    HRESULT state = 0;
    HRESULT encrypt = 0;
    HRESULT decrypt = 0;
    HRESULT title = 0;
    bool operator==(const Answers&) const = default;
};

void PrintTo(const Answers& a, std::ostream* os)
{
    *os << std::hex << "state 0x" << static_cast<DWORD>(a.state) << ", encrypt 0x" << static_cast<DWORD>(a.encrypt)
        << ", decrypt 0x" << static_cast<DWORD>(a.decrypt) << ", title 0x" << static_cast<DWORD>(a.title);
}

Answers AskEverything(CPvAutoVaultionEngine& engine, const std::string& path)
{
    Answers answers;
    VaultionType state = 0;
    VaultionType access = 0;
    std::wstring title;
    answers.state = engine.GetFileVaultionState(Wide(path), state, access);
    answers.encrypt = engine.EncryptFile(Wide(path), 0x08);
    answers.decrypt = engine.DecryptFile(Wide(path));
    answers.title = engine.GetPasswordTitle(Wide(path), CGoPtrVector<CPvVpmRepositoryKeySet>(true, 0), title, 0);
    return answers;
}

// The watchdog: the answers are asked for in a child process, which is
// killed when it has not answered within the bound. A call that waits on a
// FIFO never returns on its own, so the bound is a guard against hanging,
// not a measure of speed.
std::optional<Answers> AskWithinBound(CPvAutoVaultionEngine& engine, const std::string& path)
{
    constexpr int kBoundMs = 60000;
    int channel[2] = {-1, -1};
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Answers answers = AskEverything(engine, path);
        const ssize_t written = ::write(channel[1], &answers, sizeof answers);
        ::_exit(written == static_cast<ssize_t>(sizeof answers) ? 0 : 1);
    }
    ::close(channel[1]);
    std::optional<Answers> result;
    pollfd ready{channel[0], POLLIN, 0};
    Answers answers;
    if (child > 0 && ::poll(&ready, 1, kBoundMs) == 1 &&
        ::read(channel[0], &answers, sizeof answers) == static_cast<ssize_t>(sizeof answers))
        result = answers;
    ::close(channel[0]);
    if (child > 0) {
        if (!result) ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return result;
}

void MakeSocketFile(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A FIFO, or a socket, where the file or its journal should be: every entry
// point answers at once, with the refusal a folder in that place gets (a
// folder opened for writing says ERROR_DIRECTORY, the rest
// ERROR_ACCESS_DENIED), and nothing is written anywhere.
TEST(SpecialFiles, AreRefusedWithoutWaiting)
{
    JournalTestScope scope(512);
    CPvAutoVaultionEngine& engine = OwnerEngine(kAes);
    const HRESULT denied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    const HRESULT folder = HRESULT_FROM_WIN32(ERROR_DIRECTORY);
    enum class Kind { Folder, Fifo, Socket };
    const struct {
        const char* what;
        Kind kind;
        bool atJournal;  // beside a plain file, in the journal's place
        Answers expected;
    } cases[] = {
        {"folder as the file", Kind::Folder, false, {VM_E_STATE_OPEN, folder, folder, denied}},
        {"FIFO as the file", Kind::Fifo, false, {VM_E_STATE_OPEN, denied, denied, denied}},
        {"socket as the file", Kind::Socket, false, {VM_E_STATE_OPEN, denied, denied, denied}},
        {"folder as the journal", Kind::Folder, true, {denied, folder, folder, folder}},
        {"FIFO as the journal", Kind::Fifo, true, {denied, denied, denied, denied}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vmtest::TestScratchFolder files("identity");
        const std::string path = files / "special.bin";
        const std::string special = c.atJournal ? VmJournalPathFor(path) : path;
        const Bytes plain = PatternBytes(3000, 51);
        if (c.atJournal) WriteFileBytes(path, plain);
        switch (c.kind) {
        case Kind::Folder: ASSERT_EQ(::mkdir(special.c_str(), 0700), 0); break;
        case Kind::Fifo: ASSERT_EQ(::mkfifo(special.c_str(), 0600), 0); break;
        case Kind::Socket: MakeSocketFile(special); break;
        }

        const std::optional<Answers> answers = AskWithinBound(engine, path);
        ASSERT_TRUE(answers.has_value()) << "an entry point waited on the special file";
        EXPECT_EQ(*answers, c.expected);
        if (c.atJournal) {
            EXPECT_EQ(ReadFileBytes(path), plain);
        }
        struct stat info {};
        ASSERT_EQ(::lstat(special.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
    }
}

VmJournalStep g_identityKillStep = VmJournalStep::JournalWritten;
DWORD g_killIndex = 0;

void KillAtChosenStep(VmJournalStep step, DWORD index)
{
    if (step == g_identityKillStep && index == g_killIndex) ::raise(SIGKILL);
}

// Runs the operation in a child process killed at that step, half-way
// through the file.
void KillDuring(CPvAutoVaultionEngine& engine, JournalOp op, const std::string& path)
{
    // Encryption and decryption die between two chunks, re-keying between
    // the trailer's body and its header sector.
    g_identityKillStep = op == JournalOp::ReKey ? VmJournalStep::TrailerBodyWritten : VmJournalStep::ChunkWritten;
    g_killIndex = op == JournalOp::ReKey ? 0 : 1;
    ASSERT_TRUE(RunUntilKilled([&] {
        CVmTranslationJournal::SetStepHookForTest(&KillAtChosenStep);
        RunOp(engine, op, path);
    }));
}

constexpr JournalOp kOps[] = {JournalOp::Encrypt, JournalOp::ReKey, JournalOp::Decrypt};

class FileNames : public testing::Test {
protected:
    FileNames() : m_scope(512), m_engine(OwnerEngine(kAes)) {}

    JournalTestScope m_scope;
    CPvAutoVaultionEngine& m_engine;
    vmtest::TestScratchFolder m_files{"identity-files"};
    vmtest::TestScratchFolder m_links{"identity-links"};
    std::string m_path = m_files / "file.bin";
    Bytes m_original = PatternBytes(kTestFileSize, 61);
};

// An operation killed through one name is finished through the other: the
// journal lies beside the file itself, whatever symbolic link the operation
// came through, and the other name never takes the half-done file for one
// the operation has not touched.
TEST_F(FileNames, SymbolicLinkAndFileFindTheSameJournal)
{
    const std::string link = m_links / "link.bin";
    ASSERT_EQ(::symlink(m_path.c_str(), link.c_str()), 0);
    for (const JournalOp op : kOps) {
        for (const bool killedThroughLink : {true, false}) {
            SCOPED_TRACE(std::string(Name(op)) + (killedThroughLink ? ", killed through the link" : ", killed"));
            PrepareFor(m_engine, op, m_path, m_original);
            KillDuring(m_engine, op, killedThroughLink ? link : m_path);
            EXPECT_TRUE(VmHasJournal(m_path));
            EXPECT_FALSE(VmHasJournal(link));

            // The same operation through the other name finishes it, and
            // then has nothing left to do; the first name sees it done.
            EXPECT_EQ(RunOp(m_engine, op, killedThroughLink ? m_path : link), S_OK);
            VaultionType state = 0;
            VaultionType access = 0;
            EXPECT_EQ(m_engine.GetFileVaultionState(Wide(killedThroughLink ? link : m_path), state, access), S_OK);
            EXPECT_EQ(state, FinalState(op));
            EXPECT_FALSE(VmHasJournal(m_path));
            EXPECT_TRUE(ContentOf(m_engine, m_path).plain == m_original);
        }
    }
}

// A file with two names is not translated through either: a journal beside
// one name would not be found through the other. Queries still answer, and
// once the second name is gone the file is translated again.
TEST_F(FileNames, FileWithTwoNamesIsNotTranslated)
{
    const std::string second = m_links / "second.bin";
    const HRESULT unsupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    for (const JournalOp op : kOps) {
        SCOPED_TRACE(Name(op));
        const VaultionType initial = PrepareFor(m_engine, op, m_path, m_original);
        ASSERT_EQ(::link(m_path.c_str(), second.c_str()), 0);
        const Bytes before = ReadFileBytes(m_path);
        EXPECT_EQ(RunOp(m_engine, op, m_path), unsupported);
        EXPECT_EQ(RunOp(m_engine, op, second), unsupported);
        EXPECT_TRUE(ReadFileBytes(m_path) == before);
        EXPECT_FALSE(VmHasJournal(m_path));
        EXPECT_FALSE(VmHasJournal(second));
        VaultionType state = 0;
        VaultionType access = 0;
        EXPECT_EQ(m_engine.GetFileVaultionState(Wide(second), state, access), S_OK);
        EXPECT_EQ(state, initial);

        ASSERT_EQ(::unlink(second.c_str()), 0);
        EXPECT_EQ(RunOp(m_engine, op, m_path), S_OK);
        EXPECT_TRUE(ContentOf(m_engine, m_path).plain == m_original);
    }
}

// A second name made after an operation was killed cannot start another
// translation of the half-done file (which may read as plain and would be
// encrypted twice); the first name finishes the journal.
TEST_F(FileNames, NameAddedAfterAKillCannotTranslateTheHalfDoneFile)
{
    const std::string second = m_links / "second.bin";
    const HRESULT unsupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    for (const JournalOp op : kOps) {
        SCOPED_TRACE(Name(op));
        PrepareFor(m_engine, op, m_path, m_original);
        KillDuring(m_engine, op, m_path);
        ASSERT_EQ(::link(m_path.c_str(), second.c_str()), 0);
        const Bytes halfDone = ReadFileBytes(m_path);
        EXPECT_EQ(m_engine.EncryptFile(Wide(second), 0x08), unsupported);
        // A half-done file that reads as plain has nothing to decrypt.
        const HRESULT decrypted = m_engine.DecryptFile(Wide(second));
        EXPECT_TRUE(decrypted == unsupported || decrypted == S_OK) << decrypted;
        EXPECT_TRUE(ReadFileBytes(m_path) == halfDone);

        VaultionType state = 0;
        VaultionType access = 0;
        EXPECT_EQ(m_engine.GetFileVaultionState(Wide(m_path), state, access), S_OK);
        EXPECT_EQ(state, FinalState(op));
        EXPECT_FALSE(VmHasJournal(m_path));
        ASSERT_EQ(::unlink(second.c_str()), 0);
        EXPECT_TRUE(ContentOf(m_engine, m_path).plain == m_original);
    }
}

// The journal is found, but the file was translated again without it in
// the meantime (here: with the journal moved away), so its trailer, of the
// same size, is neither the one the journal started from nor the one it was
// writing. The file is left alone and reported by its journal, never
// finished over the other translation.
TEST_F(FileNames, TrailerThatIsNeitherTheJournalsOldNorNewIsLeftAlone)
{
    const std::string journal = VmJournalPathFor(m_path);
    const std::string aside = m_links / "journal";
    const HRESULT unsupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    for (const JournalOp op : {JournalOp::Encrypt, JournalOp::ReKey}) {
        SCOPED_TRACE(Name(op));
        PrepareFor(m_engine, op, m_path, m_original);
        const Bytes before = ReadFileBytes(m_path);
        KillDuring(m_engine, op, m_path);
        ASSERT_EQ(::rename(journal.c_str(), aside.c_str()), 0);
        // Encryption: the half-done file reads as plain and is encrypted
        // again; re-keying: the file is re-keyed again from where it was.
        if (op == JournalOp::ReKey) WriteFileBytes(m_path, before);
        ASSERT_EQ(RunOp(m_engine, op, m_path), S_OK);
        const Bytes other = ReadFileBytes(m_path);
        ASSERT_EQ(::rename(aside.c_str(), journal.c_str()), 0);
        {
            CVmTranslationJournal found;
            CVmTranslationJournal::LoadResult loaded = CVmTranslationJournal::LoadResult::Absent;
            ASSERT_EQ(found.Load(m_path, loaded, false), S_OK);
            ASSERT_EQ(loaded, CVmTranslationJournal::LoadResult::Loaded);
            const CVmTranslationJournal::Record& entry = found.GetRecord();
            ASSERT_EQ(static_cast<LONGLONG>(other.size()),
                      entry.dataSize + static_cast<LONGLONG>(entry.newTrailer.size()));
        }

        VaultionType state = 0;
        VaultionType access = 0xFF;
        EXPECT_EQ(m_engine.GetFileVaultionState(Wide(m_path), state, access), S_OK);
        EXPECT_EQ(state, FinalState(op));
        EXPECT_EQ(access, 0u);
        EXPECT_EQ(m_engine.EncryptFile(Wide(m_path), 0x08), unsupported);
        EXPECT_EQ(m_engine.DecryptFile(Wide(m_path)), unsupported);
        EXPECT_TRUE(ReadFileBytes(m_path) == other);
        EXPECT_TRUE(VmHasJournal(m_path));
        CVmTranslationFile::Remove(journal);
    }
}

constexpr std::size_t kAppended = 100;
std::string g_appendTo;
VmJournalStep g_appendStep = VmJournalStep::JournalWritten;
DWORD g_appendIndex = 0;

// Another program appends to the file at that step, as one that takes no
// lock may: a child process, so that no lock or descriptor of ours is
// involved.
void AppendAtChosenStep(VmJournalStep step, DWORD index)
{
    if (step != g_appendStep || index != g_appendIndex) return;
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(g_appendTo.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const Bytes foreign(kAppended, 0xA5);
        const bool appended = fd >= 0 && ::write(fd, foreign.data(), foreign.size()) == ssize_t{kAppended};
        ::_exit(appended ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs the operation while another program appends to the file the moment
// its journal is durable.
HRESULT RunWithAppendAtTheJournal(CPvAutoVaultionEngine& engine, JournalOp op, const std::string& path)
{
    g_appendTo = path;
    g_appendStep = VmJournalStep::JournalWritten;
    g_appendIndex = 0;
    CVmTranslationJournal::SetStepHookForTest(&AppendAtChosenStep);
    const HRESULT hr = RunOp(engine, op, path);
    CVmTranslationJournal::SetStepHookForTest(nullptr);
    return hr;
}

// Another program appends to the file while it is translated, once before
// the trailer is written and once after the last flush. The operation fails
// with ERROR_SHARING_VIOLATION and keeps its journal; the file is then
// neither taken for plain nor finished over the foreign bytes. Once those
// bytes are gone again, the operation is finished and no byte of the
// user's is lost.
TEST_F(FileNames, WriterThatIgnoresTheLockStopsTheOperation)
{
    const HRESULT unsupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    // The last of the test file's five chunks.
    constexpr DWORD kLastChunk = 4;
    const char* const beforeTrailer = "before the trailer";
    const char* const afterFlush = "after the last flush";
    const struct {
        JournalOp op;
        const char* when;
        VmJournalStep step;
        DWORD index;
        VaultionType journalState;
    } cases[] = {
        {JournalOp::Encrypt, beforeTrailer, VmJournalStep::ChunkWritten, kLastChunk, 0x08},
        {JournalOp::Encrypt, afterFlush, VmJournalStep::FileFlushed, 0, 0x08},
        {JournalOp::ReKey, beforeTrailer, VmJournalStep::JournalWritten, 0, 0x0A},
        {JournalOp::ReKey, afterFlush, VmJournalStep::FileFlushed, 0, 0x0A},
        {JournalOp::Decrypt, beforeTrailer, VmJournalStep::ChunkWritten, kLastChunk, 0x0A},
        {JournalOp::Decrypt, afterFlush, VmJournalStep::FileFlushed, 0, 0x0A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.op)) + ", appended " + c.when);
        PrepareFor(m_engine, c.op, m_path, m_original);
        g_appendTo = m_path;
        g_appendStep = c.step;
        g_appendIndex = c.index;
        CVmTranslationJournal::SetStepHookForTest(&AppendAtChosenStep);
        const HRESULT hr = RunOp(m_engine, c.op, m_path);
        CVmTranslationJournal::SetStepHookForTest(nullptr);
        EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
        ASSERT_TRUE(VmHasJournal(m_path));

        const Bytes changed = ReadFileBytes(m_path);
        VaultionType state = 0;
        VaultionType access = 0xFF;
        EXPECT_EQ(m_engine.GetFileVaultionState(Wide(m_path), state, access), S_OK);
        EXPECT_EQ(state, c.journalState);
        EXPECT_EQ(access, 0u);
        EXPECT_EQ(m_engine.EncryptFile(Wide(m_path), 0x08), unsupported);
        EXPECT_EQ(m_engine.DecryptFile(Wide(m_path)), unsupported);
        EXPECT_TRUE(ReadFileBytes(m_path) == changed);

        ASSERT_EQ(::truncate(m_path.c_str(), static_cast<off_t>(changed.size() - kAppended)), 0);
        EXPECT_EQ(m_engine.GetFileVaultionState(Wide(m_path), state, access), S_OK);
        EXPECT_EQ(state, FinalState(c.op));
        EXPECT_FALSE(VmHasJournal(m_path));
        EXPECT_TRUE(ContentOf(m_engine, m_path).plain == m_original);
    }
}

// On FAT and exFAT the file grows with zeros before its data changes. A
// re-keying whose file another program appended to right after the journal
// was written grows nothing: zeros up to the file's new end would make the
// foreign bytes look like that growth, which recovery cuts away.
TEST_F(FileNames, ARenumberingDeviceGrowsNoFileAnotherProgramAppendedTo)
{
    vmtest::TestScratchFolder root("identity-fat");
    const vmtest::FuseFatFolder stick(root.Path());
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    const std::string failures = stick.Inside([&]() -> std::string {
        const HRESULT unsupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        const std::string path = stick.Folder() + "/file.bin";
        PrepareFor(m_engine, JournalOp::ReKey, path, m_original);
        const HRESULT hr = RunWithAppendAtTheJournal(m_engine, JournalOp::ReKey, path);
        std::string failed;
        if (hr != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) failed += "the re-keying did not stop; ";
        if (!VmHasJournal(path)) return failed + "no journal";
        const Bytes changed = ReadFileBytes(path);
        if (m_engine.EncryptFile(Wide(path), 0x08) != unsupported) failed += "the next access took the journal; ";
        if (ReadFileBytes(path) != changed) failed += "the foreign bytes were cut away; ";
        if (::truncate(path.c_str(), static_cast<off_t>(changed.size() - kAppended)) != 0) return failed + "no cut";
        VaultionType state = 0;
        VaultionType access = 0xFF;
        if (m_engine.GetFileVaultionState(Wide(path), state, access) != S_OK || state != FinalState(JournalOp::ReKey))
            failed += "not finished once the foreign bytes were gone; ";
        if (ContentOf(m_engine, path).plain != m_original) failed += "the user's content changed";
        return failed;
    });
    EXPECT_EQ("", failures);
}

// The bytes another program writes over the start of the file.
const Bytes kOverwrite{0xDE, 0xAD, 0xBE, 0xEF};
// Whether the overwrite left the file's change time in the second the
// engine's last own change had left it.
bool g_overwriteInTheSameSecond = false;

// Another program writes over the file's first bytes at that step, keeping
// its size, right after the engine's own change, as one that takes no lock
// may.
void OverwriteAtChosenStep(VmJournalStep step, DWORD index)
{
    if (step != g_appendStep || index != g_appendIndex) return;
    const int fd = ::open(g_appendTo.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat before {};
    struct stat after {};
    const bool written = fd >= 0 && ::fstat(fd, &before) == 0 &&
                         ::pwrite(fd, kOverwrite.data(), kOverwrite.size(), 0) == ssize_t{4} &&
                         ::fstat(fd, &after) == 0;
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(written);
    g_overwriteInTheSameSecond = written && before.st_ctim.tv_sec == after.st_ctim.tv_sec;
}

// A decryption whose own writes a watch has marked (VmTranslationWatch.h)
// leaves the file the mark (VmOwnWriteMark.h) as its modification time, and
// tells the watch that state.
std::string MarkedDecryptionLeavesTheMark(CPvAutoVaultionEngine& engine, const std::string& path, const Bytes& original)
{
    PrepareFor(engine, JournalOp::Decrypt, path, original);
    const CVmTranslationWatch watch(true);
    const timespec markBefore = VmOwnWriteMark();
    if (RunOp(engine, JournalOp::Decrypt, path) != S_OK) return "the decryption failed; ";
    const timespec markAfter = VmOwnWriteMark();
    struct statx left {};
    struct stat now {};
    if (!watch.GetLeft(left) || ::stat(path.c_str(), &now) != 0) return "nothing told; ";
    std::string failed;
    if (now.st_mtim.tv_nsec != 0 || now.st_mtim.tv_sec < markBefore.tv_sec || now.st_mtim.tv_sec > markAfter.tv_sec)
        failed += "no mark; ";
    if (left.stx_mtime.tv_sec != now.st_mtim.tv_sec || left.stx_mtime.tv_nsec != 0) failed += "another time told; ";
    if (ReadFileBytes(path) != original) failed += "the content changed; ";
    return failed;
}

// A decryption whose own writes a watch has marked,
// while another program writes over the start of the file between two
// chunks, keeping its size, in the very second of the engine's last own
// change. On a file system that keeps times to the second (or tells no
// change time) that write leaves size and change time as the engine's own
// change left them, so only the mark tells it: the decryption stops as
// changed by another program, its journal stays, the foreign bytes are not
// written over and the watch is told nothing. The overwrite is made again
// until it stayed in that second.
std::string OverwriteDuringAMarkedDecryption(CPvAutoVaultionEngine& engine, const std::string& path,
                                             const Bytes& original)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        PrepareFor(engine, JournalOp::Decrypt, path, original);
        g_appendTo = path;
        g_appendStep = VmJournalStep::ChunkWritten;
        g_appendIndex = 1;
        g_overwriteInTheSameSecond = false;
        HRESULT hr = S_OK;
        bool told = false;
        CVmTranslationJournal::SetStepHookForTest(&OverwriteAtChosenStep);
        {
            const CVmTranslationWatch watch(true);
            hr = RunOp(engine, JournalOp::Decrypt, path);
            struct statx left {};
            told = watch.GetLeft(left);
        }
        CVmTranslationJournal::SetStepHookForTest(nullptr);
        if (!g_overwriteInTheSameSecond) continue;
        std::string failed;
        if (hr != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) {
            std::ostringstream answer;
            answer << "the decryption answered 0x" << VmHex(hr) << "; ";
            failed += answer.str();
        }
        if (!VmHasJournal(path)) failed += "no journal; ";
        if (told) failed += "the watch was told; ";
        const Bytes now = ReadFileBytes(path);
        if (now.size() < kOverwrite.size() || !std::equal(kOverwrite.begin(), kOverwrite.end(), now.begin()))
            failed += "the foreign bytes were written over";
        return failed;
    }
    return "the overwrite never stayed in the second of the engine's change";
}

// Also where the driver takes a modification time only with the access
// time beside it, as exFAT's over libfuse 2 does.
TEST_F(FileNames, ASameSecondOverwriteStopsAMarkedDecryptionOnAFatLikeDevice)
{
    using Times = vmtest::FuseFatFolder::Times;
    for (const Times times : {Times::EachAlone, Times::BothAtOnce}) {
        SCOPED_TRACE(times == Times::BothAtOnce ? "both times at once" : "each time alone");
        vmtest::TestScratchFolder root("identity-mark-fat");
        const vmtest::FuseFatFolder stick(root.Path(), vmtest::FuseFatFolder::Numbering::PerEntry,
                                          vmtest::FuseFatFolder::Folding::Ascii, times);
        if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
        EXPECT_EQ("", stick.Inside([&] {
            const std::string path = stick.Folder() + "/file.bin";
            return MarkedDecryptionLeavesTheMark(m_engine, path, m_original) +
                   OverwriteDuringAMarkedDecryption(m_engine, path, m_original);
        }));
    }
}

TEST_F(FileNames, ASameSecondOverwriteStopsAMarkedDecryptionOnExt4WithSmallInodes)
{
    vmtest::TestScratchFolder root("identity-mark-ext4");
    const std::string mountPoint = root / "mount";
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
    const vmtest::LoopExt4Folder device(root / "device.img", mountPoint);
    if (!device.Ready()) GTEST_SKIP() << device.Reason();
    EXPECT_EQ("", device.Inside([&] {
        const std::string path = device.Folder() + "/file.bin";
        return MarkedDecryptionLeavesTheMark(m_engine, path, m_original) +
               OverwriteDuringAMarkedDecryption(m_engine, path, m_original);
    }));
}

// ext2 as mkfs.ext2 makes it.
const vmtest::LoopFileSystemLayout kExt2{"mkfs.ext2", {}, "an ext2 file system"};

// ext2, ext3 and ext4 made without extents set no room aside, and there the
// refused reservation itself moves the file's change time. Each in-place
// operation still finishes at once, while another program's append right
// after the journal is still caught.
TEST_F(FileNames, FileSystemsThatCannotSetRoomAsideFinishAtOnce)
{
    const struct {
        const char* what;
        vmtest::LoopFileSystemLayout layout;
    } systems[] = {
        {"ext2", kExt2},
        {"ext4 without extents", {"mkfs.ext4", {"-O", "^extent,^64bit"}, "ext4 without extents"}},
    };
    for (const auto& system : systems) {
        vmtest::TestScratchFolder root("identity-ext");
        const std::string mountPoint = root / "mount";
        ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
        const vmtest::LoopExt4Folder device(root / "device.img", mountPoint, system.layout);
        if (!device.Ready()) GTEST_SKIP() << device.Reason();
        const std::string failures = device.Inside([&]() -> std::string {
            const std::string path = device.Folder() + "/file.bin";
            std::string failed;
            for (const JournalOp op : kOps) {
                PrepareFor(m_engine, op, path, m_original);
                const HRESULT hr = RunOp(m_engine, op, path);
                const FileContent content = ContentOf(m_engine, path);
                if (hr != S_OK) {
                    std::ostringstream answer;
                    answer << Name(op) << " answered 0x" << VmHex(hr) << "; ";
                    failed += answer.str();
                }
                if (VmHasJournal(path)) failed += std::string(Name(op)) + " left its journal; ";
                if (content.state != FinalState(op) || content.plain != m_original)
                    failed += std::string(Name(op)) + " did not give the file its state and content; ";
                CVmTranslationFile::Remove(VmJournalPathFor(path));
            }
            PrepareFor(m_engine, JournalOp::Encrypt, path, m_original);
            const HRESULT hr = RunWithAppendAtTheJournal(m_engine, JournalOp::Encrypt, path);
            if (hr != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) failed += "another program's append went unseen";
            return failed;
        });
        EXPECT_EQ("", failures) << system.what;
    }
}

// Fills the device the path lies on, but for `room` bytes.
void FillAllBut(const std::string& path, std::size_t room)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    const Bytes block(64 * 1024, 0xA5);
    off_t size = 0;
    for (ssize_t n = 0; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(::fsync(fd), 0);
    EXPECT_EQ(::ftruncate(fd, std::max<off_t>(0, size - static_cast<off_t>(room))), 0);
    EXPECT_EQ(::fsync(fd), 0);
    ::close(fd);
}

// On ext2, which sets no room aside and leaves a hole where a file only gets
// a new end, a device with room for the file's growth but not for the
// journal's slots stops an encryption and a decryption before the file
// changes: the file byte for byte as it was, no journal beside it. With
// the room back they go through.
TEST_F(FileNames, ANearlyFullDeviceWithoutReservationStopsBeforeTheFile)
{
    vmtest::TestScratchFolder root("identity-full");
    const std::string mountPoint = root / "mount";
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
    const vmtest::LoopExt4Folder device(root / "device.img", mountPoint, kExt2);
    if (!device.Ready()) GTEST_SKIP() << device.Reason();
    const std::string failures = device.Inside([&]() -> std::string {
        const std::string path = device.Folder() + "/file.bin";
        const std::string filler = device.Folder() + "/filler";
        std::string failed;
        for (const JournalOp op : {JournalOp::Encrypt, JournalOp::Decrypt}) {
            const std::string name = Name(op);
            PrepareFor(m_engine, op, path, m_original);
            const Bytes before = ReadFileBytes(path);
            FillAllBut(filler, 100 * 1024);
            if (RunOp(m_engine, op, path) != HRESULT_FROM_WIN32(ERROR_DISK_FULL)) failed += name + ": not full; ";
            if (ReadFileBytes(path) != before) failed += name + ": the file changed; ";
            if (VmHasJournal(path)) failed += name + ": a journal stayed; ";
            CVmTranslationFile::Remove(filler);
            if (RunOp(m_engine, op, path) != S_OK) failed += name + ": not done with the room back; ";
            if (ContentOf(m_engine, path).plain != m_original) failed += name + ": the content changed; ";
        }
        return failed;
    });
    EXPECT_EQ("", failures);
}

// An encryption cut right after its journal leaves the file as it was; a
// few bytes another program then adds to it are its own, not what a growth
// cut before its flush left, and are never cut away: the file is left alone
// until they are gone, and then the encryption is finished.
TEST_F(FileNames, BytesAddedAfterACutBeforeTheFirstChunkAreNotCutAway)
{
    const HRESULT unsupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    PrepareFor(m_engine, JournalOp::Encrypt, m_path, m_original);
    g_identityKillStep = VmJournalStep::JournalWritten;
    g_killIndex = 0;
    ASSERT_TRUE(RunUntilKilled([&] {
        CVmTranslationJournal::SetStepHookForTest(&KillAtChosenStep);
        RunOp(m_engine, JournalOp::Encrypt, m_path);
    }));
    ASSERT_TRUE(VmHasJournal(m_path));
    ASSERT_TRUE(ReadFileBytes(m_path) == m_original);
    Bytes added = m_original;
    added.insert(added.end(), kAppended, 0xA5);
    WriteFileBytes(m_path, added);

    EXPECT_EQ(m_engine.EncryptFile(Wide(m_path), 0x08), unsupported);
    EXPECT_EQ(m_engine.DecryptFile(Wide(m_path)), unsupported);
    EXPECT_TRUE(ReadFileBytes(m_path) == added);
    EXPECT_TRUE(VmHasJournal(m_path));

    WriteFileBytes(m_path, m_original);
    VaultionType state = 0;
    VaultionType access = 0xFF;
    EXPECT_EQ(m_engine.GetFileVaultionState(Wide(m_path), state, access), S_OK);
    EXPECT_EQ(state, FinalState(JournalOp::Encrypt));
    EXPECT_FALSE(VmHasJournal(m_path));
    EXPECT_TRUE(ContentOf(m_engine, m_path).plain == m_original);
}

// What another program did to a file whose operation stopped the moment its
// journal was durable, before this program saw the file again, told the
// journal's record of where the operation was going.
using Meddling = std::function<void(const std::string& path, const CVmTranslationJournal::Record& entry)>;

void AppendBytes(const std::string& path, const Bytes& added)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, added.data(), added.size()), static_cast<ssize_t>(added.size()));
    ::close(fd);
}

void AppendBytes(const std::string& path, std::size_t count, BYTE value) { AppendBytes(path, Bytes(count, value)); }

// Appends bytes of one value up to the size the operation's growth ends at.
Meddling AppendToGrowthEnd(BYTE value)
{
    return [value](const std::string& path, const CVmTranslationJournal::Record& entry) {
        const LONGLONG before = entry.operation == VmJournalOperation::Encrypt
                                    ? entry.plainSize
                                    : entry.dataSize + static_cast<LONGLONG>(entry.oldTrailer.size());
        const LONGLONG end = entry.dataSize + static_cast<LONGLONG>(entry.newTrailer.size());
        ASSERT_GT(end, before);
        AppendBytes(path, static_cast<std::size_t>(end - before), value);
    };
}

Meddling AppendCount(std::size_t count)
{
    return [count](const std::string& path, const CVmTranslationJournal::Record& entry) {
        // Inside the data area: fewer bytes than reach the sector's end.
        ASSERT_LE(entry.plainSize + static_cast<LONGLONG>(count), entry.dataSize);
        AppendBytes(path, count, 0xA5);
    };
}

// Writes `bytes` at `offset` in the file itself, never through a link at its
// name.
void WriteBytesAt(const std::string& path, LONGLONG offset, const Bytes& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The bytes chunk `index` has in its slot of the file's journal (none when
// they cannot be read).
Bytes KeptChunk(const std::string& path, const CVmTranslationJournal::Record& entry, DWORD index)
{
    CVmTranslationJournal journal;
    CVmTranslationJournal::LoadResult loaded = CVmTranslationJournal::LoadResult::Absent;
    Bytes kept(entry.GetChunkBytes(index));
    const bool read = journal.Load(path, loaded, false) == S_OK && journal.ReadChunk(index, kept.data()) == S_OK;
    EXPECT_TRUE(read) << path;
    return read ? kept : Bytes();
}

Meddling WriteBytesAtPlainSize(std::size_t count, BYTE value)
{
    return [count, value](const std::string& path, const CVmTranslationJournal::Record& entry) {
        // Inside the data area: fewer bytes than reach the sector's end.
        ASSERT_LE(entry.plainSize + static_cast<LONGLONG>(count), entry.dataSize);
        // Past the file's end where it had not grown, over what its growth
        // left there where it had.
        WriteBytesAt(path, entry.plainSize, Bytes(count, value));
    };
}

// The first bytes the last chunk's write puts past the plain size, from its
// slot in the journal: what that write, cut short, leaves there.
Meddling WriteLastChunksOwnBytes(std::size_t count)
{
    return [count](const std::string& path, const CVmTranslationJournal::Record& entry) {
        const DWORD last = entry.GetChunkCount() - 1;
        const Bytes kept = KeptChunk(path, entry, last);
        const auto first = static_cast<std::size_t>(entry.plainSize - LONGLONG{last} * entry.chunkSize);
        ASSERT_LE(first + count, kept.size());
        WriteBytesAt(path, entry.plainSize, Bytes(kept.begin() + first, kept.begin() + first + count));
    };
}

// Another program's edit in place: `count` bytes of `value` at `offset`.
struct Edit {
    LONGLONG offset = 0;
    std::size_t count = 0;
    BYTE value = 0;

    void ApplyTo(Bytes& bytes) const { std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, value); }
};

Meddling EditAt(const Edit& edit)
{
    return [edit](const std::string& path, const CVmTranslationJournal::Record&) {
        WriteBytesAt(path, edit.offset, Bytes(edit.count, edit.value));
    };
}

// The first `count` bytes of an encryption's chunk `index` from its slot, at
// the chunk's place: what its write, cut there, leaves.
Meddling WriteChunksFirstBytes(DWORD index, std::size_t count)
{
    return [index, count](const std::string& path, const CVmTranslationJournal::Record& entry) {
        const Bytes kept = KeptChunk(path, entry, index);
        ASSERT_LE(count, kept.size());
        WriteBytesAt(path, LONGLONG{index} * entry.chunkSize, Bytes(kept.begin(), kept.begin() + count));
    };
}

// The meddled file's original content comes from this seed.
constexpr unsigned kMeddledSeed = 67;

// The bytes chunk `index`'s write puts in the file: an encryption's cipher
// text, from its slot, or a decryption's plain text, the original's.
Bytes ChunksWrittenBytes(const std::string& path, const CVmTranslationJournal::Record& entry, DWORD index)
{
    if (entry.Encrypts()) return KeptChunk(path, entry, index);
    const Bytes original = PatternBytes(static_cast<std::size_t>(entry.plainSize), kMeddledSeed);
    const auto from = static_cast<std::size_t>(LONGLONG{index} * entry.chunkSize);
    const std::size_t to = std::min<std::size_t>(original.size(), from + entry.GetChunkBytes(index));
    return Bytes(original.begin() + static_cast<std::ptrdiff_t>(from),
                 original.begin() + static_cast<std::ptrdiff_t>(to));
}

// What the writes of `chunks`, cut, leave where the device landed them in
// 512-byte pieces, each on its own: their odd pieces, none of them the
// first of a sector, written, and the rest as found.
Meddling LandOddPieces(std::vector<DWORD> chunks)
{
    return [chunks](const std::string& path, const CVmTranslationJournal::Record& entry) {
        for (const DWORD index : chunks) {
            const Bytes written = ChunksWrittenBytes(path, entry, index);
            for (std::size_t at = 512; at + 512 <= written.size(); at += 1024)
                WriteBytesAt(path, LONGLONG{index} * entry.chunkSize + static_cast<LONGLONG>(at),
                             Bytes(written.begin() + static_cast<std::ptrdiff_t>(at),
                                   written.begin() + static_cast<std::ptrdiff_t>(at + 512)));
        }
    };
}

// One byte of the last chunk's slot in the journal changed, so that the slot
// no longer matches its sums.
void SpoilLastChunksSlot(const std::string& path, const CVmTranslationJournal::Record& entry)
{
    const Bytes kept = KeptChunk(path, entry, entry.GetChunkCount() - 1);
    ASSERT_FALSE(kept.empty());
    const std::string journal = VmJournalPathFor(path);
    const Bytes bytes = ReadFileBytes(journal);
    const auto at = std::search(bytes.begin(), bytes.end(), kept.begin(), kept.end());
    ASSERT_NE(at, bytes.end());
    WriteBytesAt(journal, at - bytes.begin(), Bytes{static_cast<BYTE>(~*at)});
}

// The first meddling, and the second over what it left.
Meddling Then(Meddling first, Meddling second)
{
    return [first, second](const std::string& path, const CVmTranslationJournal::Record& entry) {
        first(path, entry);
        second(path, entry);
    };
}

const Meddling kNothing = [](const std::string&, const CVmTranslationJournal::Record&) {};

// A sector of the file that the device cannot read, as a power cut can leave
// one pending: every read over it fails with EIO until a write covers it
// whole, which lets the device remap it; a write of part of it fails too.
// What the device held there is gone: other bytes stand in the file in its
// place, so that only a write of the operation's own bytes over it gives
// the content back. `error`: reads fail with another error, which a write
// does not end; `remaps` false: a write over it fails as well.
// Watches the file's reads and writes while it lives.
class UnreadableSector : public IVmTranslationFileObserver {
public:
    UnreadableSector(std::string path, LONGLONG offset, DWORD size, int error, bool remaps)
        : m_path(std::move(path)), m_offset(offset), m_size(size), m_error(error), m_remaps(remaps)
    {
        const auto inFile = std::min<LONGLONG>(size, static_cast<LONGLONG>(ReadFileBytes(m_path).size()) - offset);
        if (inFile > 0) WriteBytesAt(m_path, offset, Bytes(static_cast<std::size_t>(inFile), 0xEE));
        CVmTranslationFile::SetObserverForTest(this);
    }
    ~UnreadableSector() override { CVmTranslationFile::SetObserverForTest(nullptr); }
    UnreadableSector(const UnreadableSector&) = delete;
    UnreadableSector& operator=(const UnreadableSector&) = delete;

    HRESULT OnCreate(const std::string&) override { return S_OK; }
    HRESULT OnWrite(const std::string& path, LONGLONG offset, const BYTE*, DWORD count) override
    {
        if (!Covers(path, offset, count)) return S_OK;
        if (!m_remaps || offset > m_offset || offset + count < m_offset + m_size) return kWriteFails;
        m_remapped = m_error == EIO;
        return S_OK;
    }
    HRESULT OnSetEnd(const std::string&, LONGLONG) override { return S_OK; }
    HRESULT OnFlush(const std::string&) override { return S_OK; }
    HRESULT OnRemove(const std::string&) override { return S_OK; }
    HRESULT OnFlushFolder(const std::string&) override { return S_OK; }
    int OnReadErrno(const std::string& path, LONGLONG offset, DWORD count) override
    {
        return Covers(path, offset, count) ? m_error : 0;
    }

    bool Remapped() const { return m_remapped; }

    static constexpr HRESULT kWriteFails = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);

private:
    // Whether the bytes [offset, offset + count) of `path` reach the sector
    // while it is unreadable.
    bool Covers(const std::string& path, LONGLONG offset, DWORD count) const
    {
        return !m_remapped && path == m_path && offset < m_offset + m_size && offset + count > m_offset;
    }

    std::string m_path;
    LONGLONG m_offset;
    DWORD m_size;
    int m_error;
    bool m_remaps;
    // Reads ahead run on a thread of their own.
    std::atomic<bool> m_remapped = false;
};

// What a growth with zeros, cut inside its write, leaves on FAT and exFAT:
// the size at the first page boundary past the plain size, over the
// clusters' stale bytes (after `zeros` of its zeros where they landed).
Meddling GrowthCutAtAPage(std::size_t zeros)
{
    return [zeros](const std::string& path, const CVmTranslationJournal::Record& entry) {
        const LONGLONG page = (entry.plainSize / 4096 + 1) * 4096;
        ASSERT_LT(page, entry.dataSize + static_cast<LONGLONG>(entry.newTrailer.size()));
        const auto count = static_cast<std::size_t>(page - entry.plainSize);
        ASSERT_LT(zeros, count);
        AppendBytes(path, zeros, 0);
        AppendBytes(path, count - zeros, 0xA5);
    };
}

// What a growth cut before its flush leaves where the user had decrypted
// the file in place before: the size at the growth's end over the slack of
// that earlier encryption, its padding and its whole trailer, which the
// cut back of the decryption left in the clusters.
void EarlierEncryptionsSlack(const std::string& path, const CVmTranslationJournal::Record& entry)
{
    const std::string earlier = path + ".earlier";
    WriteFileBytes(earlier, ReadFileBytes(path));
    ASSERT_EQ(OwnerEngine(kAes).EncryptFile(Wide(earlier), 0x08), S_OK);
    const Bytes encrypted = ReadFileBytes(earlier);
    CVmTranslationFile::Remove(earlier);
    ASSERT_EQ(static_cast<LONGLONG>(encrypted.size()), entry.dataSize + static_cast<LONGLONG>(entry.newTrailer.size()));
    AppendBytes(path, Bytes(encrypted.begin() + static_cast<std::ptrdiff_t>(entry.plainSize), encrypted.end()));
}

// The bytes past the data area replaced by another program's, as many as
// the new trailer takes, where that trailer is smaller than the old one.
void ReplaceTrailerArea(const std::string& path, const CVmTranslationJournal::Record& entry)
{
    ASSERT_LT(entry.newTrailer.size(), entry.oldTrailer.size());
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(entry.dataSize)), 0);
    AppendBytes(path, entry.newTrailer.size(), 0xA5);
}

enum class AfterCut {
    // Refused as not this file's: file and journal stay byte for byte.
    LeftAlone,
    // Taken for what a cut left: the operation is finished on the file's
    // own content, whatever stood past its old end gone.
    Finished,
    // Recovery fails on what it cannot read or write: file and journal stay
    // byte for byte, for a later access to finish.
    Kept,
};

// Where the operation stopped before the meddling.
enum class StoppedAt {
    // The moment its journal was durable: the file as it was.
    Journal,
    // The moment the first group's slots were durable, before any of its
    // chunks reached the file.
    FirstSlots,
    // Once the first two of the first group's chunks were written.
    TwoChunksWritten,
    // The moment the last group's slots were durable, before any of the
    // group's chunks reached the file.
    LastSlots,
    // Once the whole new trailer, its header sector last, was written, with
    // every chunk durable before it; once the file's end was set after it;
    // once that was durable, before the journal's removal.
    HeaderWritten,
    EndSet,
    FileFlushed,
};

struct MeddlingRow {
    const char* what;
    DWORD sectorSize;
    std::size_t plainSize;
    VaultionType from;  // the file's state before the operation (0x01 plain)
    VaultionType to;    // what the operation encrypts it for (0x01: decrypts it)
    Meddling meddle;
    AfterCut whereRoomIsSetAside;
    AfterCut onFat;
    StoppedAt stoppedAt = StoppedAt::Journal;
    // Where the operation is finished, the edit the file keeps (none: its
    // content is the original).
    std::optional<Edit> kept = std::nullopt;
    // Where a sector of the row's size lies that the device cannot read
    // once the operation stopped, until a write covers it
    // (UnreadableSector), the error its reads fail with, and whether a
    // write over it lets the device remap it.
    std::optional<LONGLONG> unreadable = std::nullopt;
    int readError = EIO;
    bool remaps = true;
};

HRESULT TranslateTo(CPvAutoVaultionEngine& engine, const std::string& path, VaultionType to)
{
    return to == 0x01 ? engine.DecryptFile(Wide(path)) : engine.EncryptFile(Wide(path), to);
}

// Whether the finished file keeps the row's edit and the original content
// besides. A re-keying's edit lies in cipher text: its bytes stay in the
// file, and the sectors it touched decrypt to no plain text of anyone's.
std::string CheckFinishedContent(CPvAutoVaultionEngine& engine, const MeddlingRow& row, const std::string& path,
                                 const Bytes& original)
{
    Bytes expected = original;
    Bytes plain = ContentOf(engine, path).plain;
    if (!row.kept) return plain == expected ? "" : "the content changed";
    const Edit& edit = *row.kept;
    if (row.from == 0x01 || row.to == 0x01) {
        edit.ApplyTo(expected);
        return plain == expected ? "" : "the content did not keep the edit";
    }
    const Bytes stored = ReadFileBytes(path);
    if (!std::all_of(stored.begin() + edit.offset, stored.begin() + edit.offset + static_cast<LONGLONG>(edit.count),
                     [&](BYTE b) { return b == edit.value; }))
        return "the edit was overwritten";
    const LONGLONG from = edit.offset / row.sectorSize * row.sectorSize;
    const LONGLONG to =
        (edit.offset + static_cast<LONGLONG>(edit.count) + row.sectorSize - 1) / row.sectorSize * row.sectorSize;
    const Edit touched{from, static_cast<std::size_t>(to - from), 0};
    touched.ApplyTo(expected);
    touched.ApplyTo(plain);
    return plain == expected ? "" : "the content changed outside the edited sectors";
}

// Runs one row in `folder`: the operation killed where the row says, the
// meddling, then the next access. The failures, "" for none; no assertion,
// since on the FAT-like folder it runs in a child process.
std::string CheckMeddling(const MeddlingRow& row, const std::string& folder, AfterCut expected)
{
    JournalTestScope scope(row.sectorSize);
    CPvAutoVaultionEngine& engine = OwnerEngine(kAes);
    const std::string path = folder + "/meddled.bin";
    const std::string journal = VmJournalPathFor(path);
    const HRESULT unsupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    const Bytes original = PatternBytes(row.plainSize, kMeddledSeed);
    CVmTranslationFile::Remove(journal);
    WriteFileBytes(path, original);
    if (row.from != 0x01 && engine.EncryptFile(Wide(path), 0x08) != S_OK) return "not encrypted first";
    if (row.from == 0x0A && engine.EncryptFile(Wide(path), 0x0A) != S_OK) return "not re-keyed first";
    g_identityKillStep = VmJournalStep::JournalWritten;
    g_killIndex = 0;
    if (row.stoppedAt == StoppedAt::FirstSlots) g_identityKillStep = VmJournalStep::SlotsFlushed;
    if (row.stoppedAt == StoppedAt::TwoChunksWritten) {
        g_identityKillStep = VmJournalStep::ChunkWritten;
        g_killIndex = 1;
    }
    if (row.stoppedAt == StoppedAt::LastSlots) {
        const auto chunks = static_cast<DWORD>((row.plainSize + kTestChunkSize - 1) / kTestChunkSize);
        g_identityKillStep = VmJournalStep::SlotsFlushed;
        g_killIndex = (chunks - 1) / CVmTranslationJournal::kGroupChunks * CVmTranslationJournal::kGroupChunks;
    }
    if (row.stoppedAt == StoppedAt::HeaderWritten) g_identityKillStep = VmJournalStep::HeaderWritten;
    if (row.stoppedAt == StoppedAt::EndSet) g_identityKillStep = VmJournalStep::EndSet;
    if (row.stoppedAt == StoppedAt::FileFlushed) g_identityKillStep = VmJournalStep::FileFlushed;
    if (!RunUntilKilled([&] {
            CVmTranslationJournal::SetStepHookForTest(&KillAtChosenStep);
            TranslateTo(engine, path, row.to);
        }))
        return "the operation was not killed where the row stops it";
    CVmTranslationJournal::Record entry;
    {
        CVmTranslationJournal found;
        CVmTranslationJournal::LoadResult loaded = CVmTranslationJournal::LoadResult::Absent;
        if (found.Load(path, loaded, false) != S_OK || loaded != CVmTranslationJournal::LoadResult::Loaded)
            return "no journal";
        entry = found.GetRecord();
    }
    row.meddle(path, entry);
    std::optional<UnreadableSector> pending;
    if (row.unreadable) pending.emplace(path, *row.unreadable, row.sectorSize, row.readError, row.remaps);
    const Bytes meddled = ReadFileBytes(path);
    const Bytes journalBytes = ReadFileBytes(journal);

    std::string failed;
    VaultionType state = 0;
    VaultionType access = 0xFF;
    if (expected != AfterCut::Finished) {
        // Refused as another's, or failed on the device.
        const auto refused = [&](HRESULT hr) {
            return expected == AfterCut::LeftAlone ? hr == unsupported : FAILED(hr) && hr != unsupported;
        };
        // A decryption's journal shows the state it started from.
        const VaultionType shown = row.to == 0x01 ? row.from : row.to;
        if (!refused(engine.EncryptFile(Wide(path), row.to == 0x01 ? 0x08 : row.to))) failed += "encrypted; ";
        if (!refused(engine.DecryptFile(Wide(path)))) failed += "decrypted; ";
        if (engine.GetFileVaultionState(Wide(path), state, access) != S_OK || state != shown || access != 0)
            failed += "not shown by its journal; ";
        if (ReadFileBytes(path) != meddled) failed += "the file changed; ";
        if (!VmHasJournal(path) || ReadFileBytes(journal) != journalBytes) failed += "the journal changed; ";
        CVmTranslationFile::Remove(journal);
        return failed;
    }
    if (engine.GetFileVaultionState(Wide(path), state, access) != S_OK || state != row.to) failed += "not finished; ";
    if (VmHasJournal(path)) failed += "the journal stayed; ";
    if (pending && !pending->Remapped()) failed += "the unreadable sector was not written over; ";
    return failed + CheckFinishedContent(engine, row, path, original);
}

// An operation stopped the moment its journal was durable (killed there, or
// a power cut before its growth reached the device) leaves the file as it
// was; one stopped once the last group's slots were durable leaves it so
// but for the chunks before. What another program then does to the file is
// its own and is left alone with the journal: a whole encryption of its own,
// bytes up to the size the operation's growth would end at (where the file
// system set the room aside nothing of the operation's stands there), bytes
// inside the sector padding, another program's bytes where a re-keying to a
// smaller trailer was going. Only on FAT and exFAT, which grow the file with
// zeros first and may leave any size that growth's write reaches over stale
// bytes, are bytes up to such a size taken for a cut growth and cut away,
// while the rest of the file is as the operation found it; so too an
// earlier encryption's trailer that the clusters still held. What the last
// chunk's own write leaves past the plain size is finished everywhere, and
// so are zeros up to the end of that write, which a power cut can leave
// there; zeros up to another size are another program's where the file grew
// by that write alone. An edit of a chunk whose slot is durable is left
// alone, written or not, since its slot would undo it; a chunk's own write,
// cut anywhere, is finished, landed in any of its 512-byte pieces at any
// sector size, and so is an edit of a chunk the pass has yet to read or has
// made durable, which it keeps. A sector the device cannot read inside a
// chunk written again, its padding past the plain size included, is written
// over, while an edit beside it, in the same chunk, is still left alone; so
// is one at the plain size once the last chunk is durable and the trailer
// after it, which nothing writes again, from the chunk's slot before the
// journal goes. Where the device takes no write there, or a read fails
// otherwise than on a sector it cannot read (EIO), file and journal stay.
TEST(MeddledAfterTheJournal, WhatAnotherProgramLeftIsNotTakenForTheOperations)
{
    using enum AfterCut;
    using enum StoppedAt;
    const auto otherEncryption = [](const std::string& path, const CVmTranslationJournal::Record&) {
        const std::string journal = VmJournalPathFor(path);
        const std::string aside = path + ".aside";
        ASSERT_EQ(::rename(journal.c_str(), aside.c_str()), 0);
        EXPECT_EQ(OwnerEngine(kAes).EncryptFile(Wide(path), 0x08), S_OK);
        ASSERT_EQ(::rename(aside.c_str(), journal.c_str()), 0);
    };
    const std::size_t wholeSectors = 4 * kTestChunkSize;
    // 100 bytes in the second chunk, and in the fifth, past the first group.
    const Edit insideGroup{70000, 100, 0x5A};
    const Edit pastGroup{4 * LONGLONG{kTestChunkSize} + 100, 100, 0x5A};
    // A whole 512-byte piece, one of those LandOddPieces leaves as found.
    const Edit evenPiece{2 * LONGLONG{kTestChunkSize} + 1024, 512, 0x5A};
    const Meddling landed = LandOddPieces({0, 2});
    // In the second chunk, apart from insideGroup's piece; in the third, a
    // 4 KiB sector.
    const LONGLONG secondChunk = LONGLONG{kTestChunkSize} + 1024;
    const LONGLONG thirdChunk = 2 * LONGLONG{kTestChunkSize} + 4096;
    // A file whose last 512-byte unit holds its last 480 bytes and 32 of
    // padding; the 4 KiB sector that holds them.
    const std::size_t ragged = 300000;
    const LONGLONG raggedUnit = 299520;
    const LONGLONG raggedSector = 299008;
    const MeddlingRow rows[] = {
        {"another encryption of the whole file", 512, kTestFileSize, 0x01, 0x08, otherEncryption, LeftAlone, LeftAlone},
        {"another encryption of a one-byte file, 4 KiB sectors", 4096, 1, 0x01, 0x08, otherEncryption, LeftAlone,
         LeftAlone},
        {"bytes up to the growth's end, whole sectors", 512, wholeSectors, 0x01, 0x08, AppendToGrowthEnd(0xA5),
         LeftAlone, Finished},
        {"zeros up to the growth's end, whole sectors", 512, wholeSectors, 0x01, 0x08, AppendToGrowthEnd(0), LeftAlone,
         Finished},
        {"bytes up to the growth's end, an empty file", 4096, 0, 0x01, 0x08, AppendToGrowthEnd(0xA5), LeftAlone,
         Finished},
        {"a growth cut at a page, 512-byte sectors", 512, 65535, 0x01, 0x08, GrowthCutAtAPage(0), LeftAlone, Finished},
        {"a growth cut at a page, 4 KiB sectors", 4096, 65537, 0x01, 0x08, GrowthCutAtAPage(0), LeftAlone, Finished},
        {"a growth cut at a page over half its zeros", 4096, 65537, 0x01, 0x08, GrowthCutAtAPage(2048), LeftAlone,
         Finished},
        {"an earlier encryption's slack, 512-byte sectors", 512, 65537, 0x01, 0x08, EarlierEncryptionsSlack, LeftAlone,
         Finished},
        {"an earlier encryption's slack, a file of whole chunks and more", 512, 100000, 0x01, 0x08,
         EarlierEncryptionsSlack, LeftAlone, Finished},
        {"an earlier encryption's slack, 4 KiB sectors", 4096, 1, 0x01, 0x08, EarlierEncryptionsSlack, LeftAlone,
         Finished},
        {"100 bytes inside the padding of 512-byte sectors", 512, 65537, 0x01, 0x08, AppendCount(100), LeftAlone,
         LeftAlone},
        {"100 bytes inside the padding of 4 KiB sectors", 4096, 1, 0x01, 0x08, AppendCount(100), LeftAlone, LeftAlone},
        // Byte for byte what a growth cut at its first page leaves.
        {"4,095 bytes inside the padding of 4 KiB sectors", 4096, 1, 0x01, 0x08, AppendCount(4095), LeftAlone,
         Finished},
        {"100 bytes inside the padding once the last slots are whole", 512, 65537, 0x01, 0x08,
         WriteBytesAtPlainSize(100, 0xA5), LeftAlone, LeftAlone, LastSlots},
        {"400 bytes inside the padding once the last slots are whole", 512, 1, 0x01, 0x08,
         WriteBytesAtPlainSize(400, 0xA5), LeftAlone, LeftAlone, LastSlots},
        {"100 bytes inside 4 KiB padding once the last slots are whole", 4096, 1, 0x01, 0x08,
         WriteBytesAtPlainSize(100, 0xA5), LeftAlone, LeftAlone, LastSlots},
        {"4,095 bytes inside 4 KiB padding once the last slots are whole", 4096, 1, 0x01, 0x08,
         WriteBytesAtPlainSize(4095, 0xA5), LeftAlone, LeftAlone, LastSlots},
        {"the last chunk's own bytes past the plain size", 4096, 1, 0x01, 0x08, WriteLastChunksOwnBytes(1000), Finished,
         Finished, LastSlots},
        // Where the file grew by the last chunk's write alone, zeros past the
        // plain size can be what it left only at a size it reaches.
        {"zeros past the plain size once the last slots are whole", 512, 65537, 0x01, 0x08,
         WriteBytesAtPlainSize(100, 0), LeftAlone, Finished, LastSlots},
        {"zeros up to the data area's end once the last slots are whole", 512, 65537, 0x01, 0x08,
         WriteBytesAtPlainSize(511, 0), Finished, Finished, LastSlots},
        {"an unreadable sector at the plain size once the last slots are whole", 512, 65537, 0x01, 0x08, kNothing,
         Finished, Finished, LastSlots, std::nullopt, 65536},
        {"an edit inside the first group before its chunks reached the file", 512, kTestFileSize, 0x01, 0x08,
         EditAt(insideGroup), LeftAlone, LeftAlone, FirstSlots},
        {"an edit inside the first group, 4 KiB sectors", 4096, kTestFileSize, 0x01, 0x08, EditAt(insideGroup),
         LeftAlone, LeftAlone, FirstSlots},
        {"a decryption's edit inside the first group before its chunks reached the file", 512, kTestFileSize, 0x08,
         0x01, EditAt(insideGroup), LeftAlone, LeftAlone, FirstSlots},
        {"an edit of a chunk the group already wrote", 512, kTestFileSize, 0x01, 0x08, EditAt(insideGroup), LeftAlone,
         LeftAlone, TwoChunksWritten},
        {"the group's own chunks, two written and two not", 512, kTestFileSize, 0x01, 0x08, kNothing, Finished,
         Finished, TwoChunksWritten},
        {"a decryption's own chunks, two written and two not", 512, kTestFileSize, 0x08, 0x01, kNothing, Finished,
         Finished, TwoChunksWritten},
        {"a chunk's write cut inside a sector", 512, kTestFileSize, 0x01, 0x08, WriteChunksFirstBytes(2, 1000),
         Finished, Finished, TwoChunksWritten},
        {"a group's writes landed in 512-byte pieces, 4 KiB sectors", 4096, kTestFileSize, 0x01, 0x08, landed, Finished,
         Finished, FirstSlots},
        {"a decryption's writes landed in 512-byte pieces, 4 KiB sectors", 4096, kTestFileSize, 0x08, 0x01, landed,
         Finished, Finished, FirstSlots},
        {"an edit of a whole piece beside landed ones, 4 KiB sectors", 4096, kTestFileSize, 0x01, 0x08,
         Then(landed, EditAt(evenPiece)), LeftAlone, LeftAlone, FirstSlots},
        {"a decryption's edit of a whole piece beside landed ones, 4 KiB sectors", 4096, kTestFileSize, 0x08, 0x01,
         Then(landed, EditAt(evenPiece)), LeftAlone, LeftAlone, FirstSlots},
        {"an unreadable sector in a chunk written again", 512, kTestFileSize, 0x01, 0x08, kNothing, Finished, Finished,
         TwoChunksWritten, std::nullopt, secondChunk},
        {"a decryption's unreadable sector in a chunk written again, 4 KiB sectors", 4096, kTestFileSize, 0x08, 0x01,
         kNothing, Finished, Finished, TwoChunksWritten, std::nullopt, thirdChunk},
        {"an unreadable sector among landed pieces, 4 KiB sectors", 4096, kTestFileSize, 0x01, 0x08, landed, Finished,
         Finished, FirstSlots, std::nullopt, thirdChunk},
        // Once the last chunk is durable nothing writes it again but
        // recovery, from its slot, over the units it cannot read.
        {"an unreadable sector at the plain size once the trailer's header is written", 512, ragged, 0x01, 0x08,
         kNothing, Finished, Finished, HeaderWritten, std::nullopt, raggedUnit},
        {"an unreadable sector at the plain size once the file's end is set", 512, ragged, 0x01, 0x08, kNothing,
         Finished, Finished, EndSet, std::nullopt, raggedUnit},
        {"an unreadable sector at the plain size once the file is durable", 512, ragged, 0x01, 0x08, kNothing, Finished,
         Finished, FileFlushed, std::nullopt, raggedUnit},
        {"an unreadable sector at the plain size once the trailer's header is written, 4 KiB sectors", 4096, ragged,
         0x01, 0x08, kNothing, Finished, Finished, HeaderWritten, std::nullopt, raggedSector},
        {"an unreadable sector at the plain size once the file's end is set, 4 KiB sectors", 4096, ragged, 0x01, 0x08,
         kNothing, Finished, Finished, EndSet, std::nullopt, raggedSector},
        {"an unreadable sector at the plain size once the file is durable, 4 KiB sectors", 4096, ragged, 0x01, 0x08,
         kNothing, Finished, Finished, FileFlushed, std::nullopt, raggedSector},
        {"an unreadable sector at the plain size that a write cannot remap, 4 KiB sectors", 4096, ragged, 0x01, 0x08,
         kNothing, Kept, Kept, FileFlushed, std::nullopt, raggedSector, EIO, false},
        // Without its slot the journal holds the last chunk as never
        // written, which the trailer after it belies; where the file grew
        // with zeros first, the read of those zeros fails first.
        {"an unreadable sector at the plain size beside a spoilt slot of the last chunk", 512, ragged, 0x01, 0x08,
         SpoilLastChunksSlot, LeftAlone, Kept, FileFlushed, std::nullopt, raggedUnit},
        // Only EIO says that the device cannot read what lies there.
        {"a read failing with EUCLEAN at the plain size once the file is durable", 512, ragged, 0x01, 0x08, kNothing,
         Kept, Kept, FileFlushed, std::nullopt, raggedUnit, EUCLEAN},
        {"a read failing with EBADMSG at the plain size once the last slots are whole", 512, 65537, 0x01, 0x08,
         kNothing, Kept, Kept, LastSlots, std::nullopt, 65536, EBADMSG},
        {"a read failing with ENOMEDIUM in a chunk written again, 4 KiB sectors", 4096, kTestFileSize, 0x01, 0x08,
         kNothing, Kept, Kept, TwoChunksWritten, std::nullopt, thirdChunk, ENOMEDIUM},
        {"a decryption's read failing with ESTALE in a chunk written again", 512, kTestFileSize, 0x08, 0x01, kNothing,
         Kept, Kept, TwoChunksWritten, std::nullopt, secondChunk, ESTALE},
        {"an edit beside an unreadable sector in its chunk", 512, kTestFileSize, 0x01, 0x08, EditAt(insideGroup),
         LeftAlone, LeftAlone, FirstSlots, std::nullopt, secondChunk},
        {"a decryption's edit beside an unreadable sector, 4 KiB sectors", 4096, kTestFileSize, 0x08, 0x01,
         Then(landed, EditAt(evenPiece)), LeftAlone, LeftAlone, FirstSlots, std::nullopt, thirdChunk},
        {"an edit past the group, in a chunk the pass has not read", 512, kTestFileSize, 0x01, 0x08, EditAt(pastGroup),
         Finished, Finished, FirstSlots, pastGroup},
        {"a decryption's edit before the group, in chunks already durable", 512, 9 * kTestChunkSize, 0x08, 0x01,
         EditAt(insideGroup), Finished, Finished, LastSlots, insideGroup},
        // A re-keying keeps no chunks and writes only the trailer.
        {"an edit of a re-keying's data area", 512, kTestFileSize, 0x08, 0x0A, EditAt(insideGroup), Finished, Finished,
         Journal, insideGroup},
        {"a re-keying's trailers' difference", 512, kTestFileSize, 0x08, 0x0A, AppendToGrowthEnd(0xA5), LeftAlone,
         Finished},
        {"a re-keying to a smaller trailer, the trailer area another's", 512, kTestFileSize, 0x0A, 0x08,
         ReplaceTrailerArea, LeftAlone, LeftAlone},
    };
    OwnerEngine(kAes);
    vmtest::TestScratchFolder scratch("meddled");
    // A scratch folder on a FAT or exFAT stick grows files as the FAT-like
    // folder does.
    const bool scratchIsFat = vmplat::RenumbersFiles(scratch.Path());
    for (const MeddlingRow& row : rows)
        EXPECT_EQ("", CheckMeddling(row, scratch.Path(), scratchIsFat ? row.onFat : row.whereRoomIsSetAside))
            << row.what;

    vmtest::TestScratchFolder root("meddled-fat");
    const vmtest::FuseFatFolder stick(root.Path());
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    for (const MeddlingRow& row : rows) {
        EXPECT_EQ("", stick.Inside([&] { return CheckMeddling(row, stick.Folder(), row.onFat); }))
            << row.what << " (FAT)";
    }
}

}  // namespace
