#include "platform/ReplacementFile.h"

#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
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

}  // namespace
