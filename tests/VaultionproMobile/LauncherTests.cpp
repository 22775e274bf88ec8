// covers the launcher of the self-contained folder (res/bundle) bringing its
// desktop entry up to date: the entry is written as a file of its own and
// renamed over the name, so a link or a FIFO at the entry's name or at the
// name the launcher once wrote beside it is never followed or waited on.
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

constexpr const char* kEntry = "VaultionMobile.desktop";
constexpr const char* kBeside = "VaultionMobile.desktop.new";

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A device with the launcher, and a file of the user's outside it.
class LauncherTest : public testing::Test {
protected:
    LauncherTest()
    {
        fs::create_directory(m_stick);
        fs::copy_file(std::string(VM_BUNDLE_DIR) + "/VaultionMobile.sh", m_stick + "/VaultionMobile.sh");
        std::ofstream(m_outside) << "the user's own file\n";
    }

    // sh STICK/VaultionMobile.sh --refresh-desktop-entry, which must end.
    testing::AssertionResult Refresh()
    {
        const std::string launcher = m_stick + "/VaultionMobile.sh";
        return vmtest::FinishesInTime(
            [&launcher] {
                ::execl("/bin/sh", "sh", launcher.c_str(), "--refresh-desktop-entry", static_cast<char*>(nullptr));
                return false;
            },
            std::chrono::seconds(20));
    }
    std::string Stick(const char* name) const { return m_stick + "/" + name; }

    // The entry is a regular file of its own that names this device.
    void ExpectEntry()
    {
        struct stat entry {};
        ASSERT_EQ(::lstat(Stick(kEntry).c_str(), &entry), 0);
        // Reading anything else could wait for good.
        ASSERT_TRUE(S_ISREG(entry.st_mode));
        const std::string text = ReadText(Stick(kEntry));
        EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
        EXPECT_NE(text.find("\nExec=sh \"" + m_stick + "/VaultionMobile.sh\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nIcon=" + m_stick + "/VaultionMobile.png\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("the user's own file"), std::string::npos) << text;
        EXPECT_EQ(ReadText(m_outside), "the user's own file\n");
        // Nothing of the launcher's own is left beside it.
        for (const fs::directory_entry& item : fs::directory_iterator(m_stick)) {
            const std::string name = item.path().filename().string();
            EXPECT_TRUE(name == kEntry || name == kBeside || name == "VaultionMobile.sh") << name;
        }
    }

    vmtest::TestScratchFolder m_root{"launcher"};
    const std::string m_stick = m_root / "stick";
    const std::string m_outside = m_root / "outside.txt";
};

TEST_F(LauncherTest, ALinkOrAFifoAtEitherNameIsNeitherFollowedNorWaitedOn)
{
    const struct {
        const char* name;
        const char* at;
        bool fifo;
    } rows[] = {
        {"a link at the entry", kEntry, false},
        {"a FIFO at the entry", kEntry, true},
        {"a link beside the entry", kBeside, false},
        {"a FIFO beside the entry", kBeside, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* name : {kEntry, kBeside}) fs::remove(Stick(name));
        // An entry written where the device was mounted before.
        std::ofstream(Stick(kEntry)) << "[Desktop Entry]\nExec=sh \"/media/user/OLD/VaultionMobile.sh\"\n";
        if (std::string_view(row.at) == kEntry) fs::remove(Stick(kEntry));
        if (row.fifo) {
            ASSERT_EQ(::mkfifo(Stick(row.at).c_str(), 0644), 0);
        } else {
            fs::create_symlink(m_outside, Stick(row.at));
        }
        ASSERT_TRUE(Refresh());
        ExpectEntry();
        // The name beside is none of the launcher's: what lies there stays.
        if (std::string_view(row.at) == kBeside) {
            EXPECT_EQ(fs::symlink_status(Stick(kBeside)).type(),
                      row.fifo ? fs::file_type::fifo : fs::file_type::symlink);
        }
    }
}

TEST_F(LauncherTest, ALinkToAFolderAtTheEntryIsReplacedNotWrittenInto)
{
    fs::create_directory(m_root / "folder");
    fs::create_directory_symlink(m_root / "folder", Stick(kEntry));
    ASSERT_TRUE(Refresh());
    ExpectEntry();
    EXPECT_TRUE(fs::is_empty(m_root / "folder"));
}

// An entry that names this device already is left as it is, and one for
// another place is brought up to date.
TEST_F(LauncherTest, TheEntryIsRewrittenOnlyWhenItsPathsChange)
{
    ASSERT_TRUE(Refresh());
    ExpectEntry();
    struct stat first {};
    ASSERT_EQ(::stat(Stick(kEntry).c_str(), &first), 0);
    ASSERT_TRUE(Refresh());
    struct stat second {};
    ASSERT_EQ(::stat(Stick(kEntry).c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);

    fs::remove(Stick(kEntry));
    std::ofstream(Stick(kEntry)) << "[Desktop Entry]\nExec=sh \"/media/user/OLD/VaultionMobile.sh\"\n"
                                    "Icon=/media/user/OLD/VaultionMobile.png\n";
    ASSERT_TRUE(Refresh());
    ExpectEntry();
}

}  // namespace
