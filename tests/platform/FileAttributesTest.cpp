/*
 * Tests how POSIX files get Windows-style attributes. GetFileAttributes derives READONLY,
 * DIRECTORY, HIDDEN and NORMAL from the write bits, the file type and a leading dot in the last
 * name. SetFileAttributes maps READONLY back onto write bits, and OpenFileForWriting refuses files
 * that are read-only. Failures are checked as Win32 codes through GetLastError. The fixture gives
 * each test its own scratch folder.
 */
#include "platform/FileAttributes.h"

#include "platform/WinError.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class FileAttributesTest : public ::testing::Test {
protected:
    // The mode is set with chmod after the file is written, so the umask cannot change the bits
    // under test.
    std::string MakeFile(const std::string& name, mode_t mode, const std::string& content = "content")
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path) << content;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    std::string MakeDir(const std::string& name, mode_t mode)
    {
        const std::string path = m_dir + "/" + name;
        // Made 0700 and then chmod'ed, so the mode asked for is exact whatever the umask.
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    static mode_t ModeOf(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
        return st.st_mode & 07777;
    }

    static std::string Content(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    vmtest::TestScratchFolder m_folder{"vmattr"};
    // m_dir must stay declared after m_folder, because it is initialized from it.
    const std::string m_dir = m_folder.Path();
};

struct AttributeCase {
    const char* name;
    bool directory;
    mode_t mode;
    const char* suffix;  // appended to the path when queried
    DWORD expected;
};

// Read-only means no write bit for anyone. Hidden means the last name starts with a dot, even
// before a trailing slash. In these cases NORMAL never comes with another attribute.
const AttributeCase kAttributeCases[] = {
    {"plain.txt", false, 0644, "", FILE_ATTRIBUTE_NORMAL},
    {"ro.txt", false, 0444, "", FILE_ATTRIBUTE_READONLY},
    {"owner-only-ro.txt", false, 0400, "", FILE_ATTRIBUTE_READONLY},
    // Any write bit makes the file writable, not only the owner's.
    {"group-writable.txt", false, 0464, "", FILE_ATTRIBUTE_NORMAL},
    {"other-writable.txt", false, 0442, "", FILE_ATTRIBUTE_NORMAL},
    {"folder", true, 0755, "", FILE_ATTRIBUTE_DIRECTORY},
    {"ro-folder", true, 0555, "", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY},
    {".hidden", false, 0644, "", FILE_ATTRIBUTE_HIDDEN},
    {".hidden-ro", false, 0444, "", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
    {".config", true, 0700, "/", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY},
    // "." and ".." name folders, they are not hidden names.
    {"parent", true, 0755, "/.", FILE_ATTRIBUTE_DIRECTORY},
    {"up", true, 0755, "/..", FILE_ATTRIBUTE_DIRECTORY},
};

TEST_F(FileAttributesTest, QueryReportsReadOnlyDirectoryHiddenAndNormal)
{
    for (const AttributeCase& c : kAttributeCases) {
        const std::string path = c.directory ? MakeDir(c.name, c.mode) : MakeFile(c.name, c.mode);
        // The suffix is added to the created path, so "parent/." and "up/.." end in names that
        // start with a dot yet are not hidden.
        EXPECT_EQ(vmplat::GetFileAttributes(path + c.suffix), c.expected) << c.name << c.suffix;
    }
}

TEST_F(FileAttributesTest, QueryOfMissingPathFailsWithLastError)
{
    // The last error is cleared first, so a match shows that the failing call set it.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(vmplat::GetFileAttributes(m_dir + "/missing.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileAttributesTest, SettingReadOnlyClearsEveryWriteBitAndClearingGivesOwnerBack)
{
    const std::string path = MakeFile("doc.txt", 0666);

    // READONLY clears all three write bits (0666 becomes 0444); clearing it gives back only the
    // owner's (0444 becomes 0644).
    ASSERT_EQ(vmplat::SetFileAttributes(path, FILE_ATTRIBUTE_READONLY), TRUE);
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(vmplat::GetFileAttributes(path), FILE_ATTRIBUTE_READONLY);

    ASSERT_EQ(vmplat::SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL), TRUE);
    EXPECT_EQ(ModeOf(path), 0644u);
    EXPECT_EQ(vmplat::GetFileAttributes(path), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileAttributesTest, ClearingReadOnlyOnWritableFileKeepsItsMode)
{
    // A file that already has a write bit keeps its mode when READONLY is cleared: 0660 gains no
    // owner bit and loses nothing.
    const std::string path = MakeFile("shared.txt", 0660);
    ASSERT_EQ(vmplat::SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL), TRUE);
    EXPECT_EQ(ModeOf(path), 0660u);
    // Bits without a place here (hidden) change nothing.
    ASSERT_EQ(vmplat::SetFileAttributes(path, FILE_ATTRIBUTE_HIDDEN), TRUE);
    EXPECT_EQ(ModeOf(path), 0660u);
}

TEST_F(FileAttributesTest, SetOnMissingPathFailsWithLastError)
{
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(vmplat::SetFileAttributes(m_dir + "/missing.txt", FILE_ATTRIBUTE_READONLY), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// CI runs as root, where open(O_WRONLY) of a 0444 file succeeds: the refusal
// must come from our own check, and O_TRUNC must not cut the file first.
TEST_F(FileAttributesTest, OpeningReadOnlyFileForWritingIsRefusedEvenForRoot)
{
    const std::string path = MakeFile("locked.txt", 0444, "keep me");
    // Every mix that asks for writing is refused, with O_CREAT on an existing file and O_APPEND
    // among them; errno and the last error both report access denied.
    for (int flags : {O_WRONLY, O_RDWR, O_WRONLY | O_TRUNC, O_RDWR | O_CREAT | O_TRUNC, O_WRONLY | O_APPEND}) {
        SetLastError(ERROR_SUCCESS);
        errno = 0;
        EXPECT_EQ(vmplat::OpenFileForWriting(path, flags), -1) << flags;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << flags;
        EXPECT_EQ(errno, EACCES) << flags;
    }
    // The content is intact, so no O_TRUNC cut the file before the refusal.
    EXPECT_EQ(Content(path), "keep me");
}

TEST_F(FileAttributesTest, OpeningWritableFileTruncatesOnlyWhenAsked)
{
    const std::string path = MakeFile("notes.txt", 0644, "old text");

    int fd = vmplat::OpenFileForWriting(path, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "+", 1), 1);
    // The returned descriptor is close-on-exec.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
    EXPECT_EQ(Content(path), "old text+");

    fd = vmplat::OpenFileForWriting(path, O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(Content(path), "");
}

TEST_F(FileAttributesTest, CreatedFileIsWritableWhateverItsMode)
{
    const std::string path = m_dir + "/new.txt";
    // A read-only mode applies to the new file, yet the descriptor returned still writes.
    const int fd = vmplat::OpenFileForWriting(path, O_WRONLY | O_CREAT | O_TRUNC, 0444);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    EXPECT_EQ(Content(path), "abc");
    EXPECT_EQ(vmplat::GetFileAttributes(path), FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileAttributesTest, OpenFailuresCarryWin32Errors)
{
    const std::string existing = MakeFile("there.txt", 0644);
    struct Case {
        std::string path;
        int flags;
        DWORD error;
    };
    // O_RDONLY asks for no write access and is rejected as a bad parameter; O_EXCL on an existing
    // file gives ERROR_FILE_EXISTS.
    const Case cases[] = {
        {m_dir + "/missing.txt", O_WRONLY, ERROR_FILE_NOT_FOUND},
        {existing, O_WRONLY | O_CREAT | O_EXCL, ERROR_FILE_EXISTS},
        {existing, O_RDONLY, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(vmplat::OpenFileForWriting(c.path, c.flags), -1) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

TEST_F(FileAttributesTest, NothingIsCreatedThroughDanglingLink)
{
    const std::string link = m_dir + "/link";
    // The link's target does not exist, so an O_CREAT that followed the link would create it.
    fs::create_symlink(m_dir + "/target", link);
    EXPECT_EQ(vmplat::OpenFileForWriting(link, O_WRONLY | O_CREAT), -1);
    EXPECT_FALSE(fs::exists(m_dir + "/target"));
}

}  // namespace
