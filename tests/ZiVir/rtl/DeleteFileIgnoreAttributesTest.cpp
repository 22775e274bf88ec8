/*
 * Checks that DeleteFileIgnoreAttributes removes a file whose mode is read-only, and that
 * RemoveFileAttributes clears the read-only bit and reports the attributes left afterwards. It
 * also checks that both functions return the same failing HRESULT for a path that does not exist.
 * Each test gets a fresh file holding "data" in its own scratch folder.
 */
#include "ZiVir/rtl/file/DeleteFileIgnoreAttributes.h"

#include "platform/FileAttributes.h"
#include "platform/TextConv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

class FileWithAttributes : public testing::Test {
protected:
    void SetUp() override { std::ofstream(m_file) << "data"; }
    std::wstring WideFile() const { return vmplat::Utf8ToWide(m_file); }
    bool Exists() const { return access(m_file.c_str(), F_OK) == 0; }

    // Declared before m_file, because members are initialised in declaration order and m_file is
    // built from this folder's path.
    vmtest::TestScratchFolder m_folder{"vm_delete"};
    const std::string m_file = m_folder / "file.txt";
};

TEST_F(FileWithAttributes, ReadOnlyFileIsDeleted)
{
    // Mode 0444 removes every write bit, so the deletion below has to get past read-only.
    ASSERT_EQ(chmod(m_file.c_str(), 0444), 0);
    EXPECT_EQ(DeleteFileIgnoreAttributes(WideFile()), S_OK);
    EXPECT_FALSE(Exists());
}

TEST_F(FileWithAttributes, MissingFileGivesFileNotFound)
{
    EXPECT_EQ(DeleteFileIgnoreAttributes(vmplat::Utf8ToWide(m_folder / "missing")), MakeHResult(0x80070002u));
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

    EXPECT_EQ(RemoveFileAttributes(vmplat::Utf8ToWide(m_folder / "missing"), FILE_ATTRIBUTE_READONLY, nullptr),
              MakeHResult(0x80070002u));
}

}  // namespace
