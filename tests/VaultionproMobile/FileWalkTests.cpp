// covers the folder walk and the file holders: the walk's order, its stop,
// trailing separators, links, looping trees, journals and mount points (an
// overlay's files, which tell other device numbers than its folders, taken,
// and a file mounted on a file left out), and the unencrypted-file holder's
// executable names.
#include "FileListTestSupport.h"

#include "VaultionproMobile/document/VpmUnencryptedFileHolder.h"
#include "VaultionproMobile/files/FlatFileIterator.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "tests/support/TestOverlayFolder.h"
#include "tests/support/TestSysfsRoots.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace apptest;

namespace {

// Records each path (below the folder given); false at the file numbered
// `stopAt`.
class Recorder : public IFileHandler {
public:
    Recorder(std::string folder, int stopAt) : m_folder(std::move(folder)), m_stopAt(stopAt) {}
    bool HandleFile(const std::string& path) override
    {
        std::string file = path;
        if (file.rfind(m_folder, 0) == 0) file = file.substr(m_folder.size());
        files.push_back(file);
        return static_cast<int>(files.size()) != m_stopAt;
    }
    std::vector<std::string> files;

private:
    std::string m_folder;
    int m_stopAt;
};

void Make(const std::string& folder, const std::vector<std::string>& items)
{
    for (const std::string& item : items) {
        const std::string path = folder + "/" + item;
        if (item.back() == '/') {
            std::filesystem::create_directories(path);
        } else {
            std::ofstream(path) << item;
        }
    }
}

struct WalkCase {
    const char* name;
    // Makes the tree in the folder; the root to walk, relative to it.
    std::function<std::string(const std::string& folder)> make;
    int stopAt;
    bool result;
    std::vector<std::string> files;
};

const WalkCase kWalkCases[] = {
    {"a file before its folders' files, last folder first",
     [](const std::string& folder) {
         Make(folder, {"root/", "root/a", "root/S1/", "root/S1/b", "root/S2/", "root/S2/c"});
         return std::string("/root");
     },
     0,
     true,
     {"/root/a", "/root/S2/c", "/root/S1/b"}},
    {"a handler's stop at the second file ends the walk",
     [](const std::string& folder) {
         Make(folder, {"root/", "root/a", "root/b", "root/c", "root/S/", "root/S/d"});
         return std::string("/root");
     },
     2,
     false,
     {"/root/a", "/root/b"}},
    {"a trailing separator changes nothing",
     [](const std::string& folder) {
         Make(folder, {"root/", "root/a", "root/S/", "root/S/b"});
         return std::string("/root/");
     },
     0,
     true,
     {"/root/a", "/root/S/b"}},
    {"links are neither handed over nor followed, so a loop ends",
     [](const std::string& folder) {
         Make(folder, {"root/", "root/a", "root/S/", "outside/", "outside/x"});
         EXPECT_EQ(::symlink((folder + "/root").c_str(), (folder + "/root/S/loop").c_str()), 0);
         EXPECT_EQ(::symlink((folder + "/outside").c_str(), (folder + "/root/away").c_str()), 0);
         EXPECT_EQ(::symlink((folder + "/outside/x").c_str(), (folder + "/root/x").c_str()), 0);
         return std::string("/root");
     },
     0,
     true,
     {"/root/a"}},
    {"journals are left out, other dot-files are not",
     [](const std::string& folder) {
         Make(folder, {"root/", "root/a", "root/.hidden"});
         std::ofstream(VmJournalPathFor(folder + "/root/a")) << "journal";
         return std::string("/root");
     },
     0,
     true,
     {"/root/.hidden", "/root/a"}},
    {"an empty folder",
     [](const std::string& folder) {
         Make(folder, {"root/"});
         return std::string("/root");
     },
     0,
     true,
     {}},
    {"a link in the root's place",
     [](const std::string& folder) {
         Make(folder, {"root/", "root/a"});
         EXPECT_EQ(::symlink((folder + "/root").c_str(), (folder + "/link").c_str()), 0);
         return std::string("/link");
     },
     0,
     true,
     {}},
};

TEST_F(FileListTest, TheWalkTable)
{
    for (const WalkCase& test : kWalkCases) {
        SCOPED_TRACE(test.name);
        const std::string folder = Elsewhere(std::to_string(&test - kWalkCases));
        std::filesystem::create_directories(folder);
        const std::string root = folder + test.make(folder);
        Recorder recorder(folder, test.stopAt);
        CFlatFileIterator walk(root, &recorder, true);
        EXPECT_EQ(walk.Run(), test.result);
        EXPECT_EQ(recorder.files, test.files);
    }
}

TEST_F(FileListTest, TheWalkStaysOnItsFileSystem)
{
    vmtest::TestSysfsRoots roots;
    // The scratch root holds the mount points of the fixture's table.
    Make(roots.Root(), {"top.txt", "data/below-a-mount.txt", "mnt/no-mount-here.txt"});
    Recorder recorder(roots.Root(), 0);
    const std::string root = roots.Root();
    CFlatFileIterator walk(root, &recorder, true);
    EXPECT_TRUE(walk.Run());
    EXPECT_EQ(recorder.files, (std::vector<std::string>{"/mountinfo", "/top.txt", "/mnt/no-mount-here.txt"}));
}

// An overlay whose layers lie on different file systems gives its files the
// device numbers of their layers, other than its folders': the walk takes
// them all, those written there and those of the lower layer, as find -xdev
// does, but not a file of another file system mounted on one of them.
TEST_F(FileListTest, TheWalkTakesAnOverlaysFilesWhateverNumbersTheyTell)
{
    const std::string lower = Elsewhere("lower");
    const std::string home = Elsewhere("home");
    Make(lower, {"Old/", "Old/old.txt", "top.txt"});
    Make(Elsewhere(), {"home/", "elsewhere.txt"});
    const vmtest::OverlayFolder overlay(lower, home);
    if (!overlay.Ready()) GTEST_SKIP() << overlay.Reason();
    const vmtest::OverlayFolder::ThreadInside inside(overlay);
    ASSERT_TRUE(inside.Entered());
    Make(home, {"New/", "New/new.txt", "New/mounted.txt", "Old/written.txt"});
    ASSERT_EQ(
        ::mount(Elsewhere("elsewhere.txt").c_str(), overlay.Path("New/mounted.txt").c_str(), nullptr, MS_BIND, nullptr),
        0);
    Recorder recorder(home, 0);
    CFlatFileIterator walk(home, &recorder, true);
    EXPECT_TRUE(walk.Run());
    EXPECT_EQ(recorder.files,
              (std::vector<std::string>{"/top.txt", "/Old/old.txt", "/Old/written.txt", "/New/new.txt"}));
}

TEST_F(FileListTest, TheFileHolderKeepsUnencryptedFilesButNeverTheProgram)
{
    WriteText(Device("plain.txt"), "plain");
    PutEncrypted(Device("letter.txt"));
    WriteText(Device("VaultionMobile.exe"), "program");
    CVpmUnencryptedFileHolder holder([](const std::string& path) { return AccessOf(path); });
    for (const char* name : {"plain.txt", "letter.txt", "VaultionMobile.exe"}) holder.HandleFile(Device(name));
    EXPECT_EQ(holder.GetFiles(), (std::set<std::string>{Device("plain.txt")}));
    EXPECT_TRUE(VmIsProgramExecutableName("vaultionmobile.EXE"));
    EXPECT_FALSE(VmIsProgramExecutableName("vaultionmobile.exe.txt"));

    // A file found encrypted later is dropped.
    const std::string plain = Device("plain.txt");
    PutEncrypted(Device("plain.txt"));
    holder.HandleFile(plain);
    EXPECT_TRUE(holder.IsEmpty());
}

}  // namespace
