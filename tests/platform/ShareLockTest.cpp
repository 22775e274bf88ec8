/*
 * Tests LockShareMode on real files in a scratch folder. Read locks on one file share with each
 * other. A write lock is refused while any other descriptor holds the file, or while this process
 * has the file loaded or mapped. A refusal comes back as ERROR_SHARING_VIOLATION.
 */
#include "platform/ShareLock.h"
#include "platform/WinError.h"
#include "tests/support/TestScratchFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

class ShareLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // O_EXCL makes every test start from a new ten-byte file, which is the length the mapping
        // test maps.
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(m_fd, 0);
        ASSERT_EQ(::write(m_fd, "0123456789", 10), 10);
    }
    void TearDown() override
    {
        if (m_fd >= 0) ::close(m_fd);
    }

    int Open() const { return ::open(m_path.c_str(), O_RDWR); }

    vmtest::TestScratchFolder m_folder{"vm-share-lock"};
    const std::string m_path = m_folder / "file";
    int m_fd = -1;
};

TEST_F(ShareLockTest, ReadersShareAndAWriterIsAlone)
{
    const int other = Open();
    ASSERT_GE(other, 0);
    EXPECT_EQ(vmplat::LockShareMode(m_fd, false), ERROR_SUCCESS);
    EXPECT_EQ(vmplat::LockShareMode(other, false), ERROR_SUCCESS);
    ::close(other);
    const int writer = Open();
    ASSERT_GE(writer, 0);
    // The writer is still refused after other is closed, because m_fd keeps its read lock.
    EXPECT_EQ(vmplat::LockShareMode(writer, true), ERROR_SHARING_VIOLATION);
    ::close(writer);
}

// The running program and a file the process has mapped are loaded images:
// a writer would change them under the process.
TEST_F(ShareLockTest, AWriterIsRefusedAFileThisProcessHasMapped)
{
    const int program = ::open("/proc/self/exe", O_RDONLY);
    ASSERT_GE(program, 0);
    EXPECT_EQ(vmplat::LockShareMode(program, true), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(vmplat::LockShareMode(program, false), ERROR_SUCCESS);
    ::close(program);

    // m_fd's own write lock is dropped before the mapping, so the refusal below comes from the
    // mapping alone and the success after munmap shows it lasts only as long as the mapping does.
    EXPECT_EQ(vmplat::LockShareMode(m_fd, true), ERROR_SUCCESS);
    ::flock(m_fd, LOCK_UN);
    void* view = ::mmap(nullptr, 10, PROT_READ, MAP_SHARED, m_fd, 0);
    ASSERT_NE(view, MAP_FAILED);
    const int writer = Open();
    ASSERT_GE(writer, 0);
    EXPECT_EQ(vmplat::LockShareMode(writer, true), ERROR_SHARING_VIOLATION);
    ::munmap(view, 10);
    EXPECT_EQ(vmplat::LockShareMode(writer, true), ERROR_SUCCESS);
    ::close(writer);
}

}  // namespace
