#include "ZiVir/rtl/file/DeleteFileIgnoreAttributes.h"

#include "platform/FileAttributes.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class FileWithAttributes : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vm_delete_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_file = m_dir + "/file.txt";
        std::ofstream(m_file) << "data";
    }
    void TearDown() override
    {
        chmod(m_file.c_str(), 0600);
        unlink(m_file.c_str());
        rmdir(m_dir.c_str());
    }
    std::wstring WideFile() const { return vmplat::Utf8ToWide(m_file); }
    bool Exists() const { return access(m_file.c_str(), F_OK) == 0; }

    std::string m_dir;
    std::string m_file;
};

TEST_F(FileWithAttributes, ReadOnlyFileIsDeleted)
{
    ASSERT_EQ(chmod(m_file.c_str(), 0444), 0);
    EXPECT_EQ(DeleteFileIgnoreAttributes(WideFile()), S_OK);
    EXPECT_FALSE(Exists());
}

TEST_F(FileWithAttributes, MissingFileGivesFileNotFound)
{
    EXPECT_EQ(DeleteFileIgnoreAttributes(vmplat::Utf8ToWide(m_dir + "/missing")), MakeHResult(0x80070002u));
    EXPECT_TRUE(Exists());
}

TEST_F(FileWithAttributes, RemovingReadOnlyReportsTheAttributesAfterwards)
{
    ASSERT_EQ(chmod(m_file.c_str(), 0444), 0);
    DWORD after = 0;
    EXPECT_EQ(RemoveFileAttributes(WideFile(), FILE_ATTRIBUTE_READONLY, &after), S_OK);
    EXPECT_EQ(after & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(vmplat::GetFileAttributes(m_file) & FILE_ATTRIBUTE_READONLY, 0u);

    // Nothing to clear: the file is left as it is.
    EXPECT_EQ(RemoveFileAttributes(WideFile(), FILE_ATTRIBUTE_READONLY, &after), S_OK);
    EXPECT_EQ(after, vmplat::GetFileAttributes(m_file));

    EXPECT_EQ(RemoveFileAttributes(vmplat::Utf8ToWide(m_dir + "/missing"), FILE_ATTRIBUTE_READONLY, nullptr),
              MakeHResult(0x80070002u));
}

}  // namespace
