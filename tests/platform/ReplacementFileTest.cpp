#include "platform/ReplacementFile.h"

#include "tests/support/TestChildProcess.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ReplacementFileTest : public ::testing::Test {
protected:
    std::string Target() const { return m_scratch / "file.bin"; }
    std::string Content() const
    {
        std::ifstream in(Target());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::size_t EntryCount() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_scratch.Path()), {}));
    }

    vmtest::TestScratchFolder m_scratch{"vmreplace"};
};

TEST_F(ReplacementFileTest, CommitPutsTheNewContentInPlaceAndKeepsTheMode)
{
    std::ofstream(Target()) << "old";
    ASSERT_EQ(::chmod(Target().c_str(), 0640), 0);
    {
        vmplat::ReplacementFile file(Target());
        ASSERT_EQ(file.Create(0600), 0u);
        ASSERT_EQ(file.Write("new content", 11), 0u);
        EXPECT_EQ(Content(), "old");  // nothing visible before the commit
        ASSERT_EQ(file.Commit(), 0u);
    }
    EXPECT_EQ(Content(), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(Target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(ReplacementFileTest, AnAbandonedReplacementLeavesTheOldFileAlone)
{
    std::ofstream(Target()) << "old";
    {
        vmplat::ReplacementFile file(Target());
        ASSERT_EQ(file.Create(0600), 0u);
        ASSERT_EQ(file.Write("half", 4), 0u);
    }
    EXPECT_EQ(Content(), "old");
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(ReplacementFileTest, ANewFileTakesTheGivenMode)
{
    vmplat::ReplacementFile file(Target());
    ASSERT_EQ(file.Create(0600), 0u);
    ASSERT_EQ(file.Commit(), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(Target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(ReplacementFileTest, AMissingFolderIsAMissingPath)
{
    vmplat::ReplacementFile file(m_scratch / "no-such-folder/file.bin");
    EXPECT_EQ(file.Create(0600), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(file.Write("x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(file.Commit(), ERROR_INVALID_HANDLE);
}

// From now on this process's fchmod fails with the error, as on a file
// system that cannot hold the mode. For a child process only.
bool RefuseModeChanges(int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmod, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A file system without Unix permissions refuses a mode (FUSE FAT: ENOSYS;
// vfat, a mode it cannot store: EPERM; others: EOPNOTSUPP): the content is
// saved all the same. Any other failure of the mode fails the save.
TEST_F(ReplacementFileTest, AModeTheFileSystemCannotHoldDoesNotFailTheSave)
{
    struct Case {
        int error;
        bool saved;
    } cases[] = {{ENOSYS, true}, {EPERM, true}, {EOPNOTSUPP, true}, {EIO, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::ofstream(Target()) << "old";
        EXPECT_TRUE(vmtest::FinishesInTime([&] {
            if (!RefuseModeChanges(c.error)) return false;
            vmplat::ReplacementFile file(Target());
            const DWORD created = file.Create(0600);
            if (!c.saved) return created != ERROR_SUCCESS;
            return created == ERROR_SUCCESS && file.Write("new", 3) == ERROR_SUCCESS && file.Commit() == ERROR_SUCCESS;
        }));
        EXPECT_EQ(Content(), c.saved ? "new" : "old");
        EXPECT_EQ(EntryCount(), 1u);
    }
}

// The temporary files a crash left behind before the rename go with the
// next replacement of the same target; nothing else does: a user's own
// file, a temporary file being written (locked, or just made), another
// target's, a link.
TEST_F(ReplacementFileTest, TemporaryFilesLeftBehindGoWithTheNextReplacement)
{
    const auto make = [&](const std::string& name, bool old) {
        const std::string path = m_scratch / name;
        std::ofstream(path) << "left";
        if (old) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        return path;
    };
    struct Case {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {"file.bin.a1B2c3.vmtmp", true, true},  // left behind
        {"file.bin.Zz9Yy8.vmtmp", true, true},  // left behind
        {"file.bin.backup", true, false},       // a user's own
        {"file.bin.backup.tmp", true, false},   // a user's own
        {"file.bin.a1B2c3.vmtmp.keep", true, false},
        {"file.bin.a1-2c3.vmtmp", true, false},
        {"file.bin.q7W8e9.vmtmp", false, false},  // just made: not locked yet
        {"other.bin.a1B2c3.vmtmp", true, false},  // another target's
    };
    for (const Case& c : cases) make(c.name, c.old);
    // One being written, locked by its writer.
    const std::string locked = make("file.bin.L0ck3d.vmtmp", true);
    const int writer = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    // A link named as a temporary file, to a file of the user's.
    const std::string precious = make("precious", true);
    ASSERT_EQ(::symlink(precious.c_str(), (m_scratch / "file.bin.L1nk00.vmtmp").c_str()), 0);

    vmplat::ReplacementFile file(Target());
    ASSERT_EQ(file.Create(0600), 0u);
    ASSERT_EQ(file.Commit(), 0u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(m_scratch / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::is_symlink(m_scratch / "file.bin.L1nk00.vmtmp"));
    EXPECT_TRUE(fs::exists(precious));
    ::close(writer);
}

}  // namespace
