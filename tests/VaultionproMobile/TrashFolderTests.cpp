// covers the trash folder Move to Trash uses: the home trash, or on another
// mount the device's ".Trash/$uid" or ".Trash-$uid", made where missing; an
// item that no trash folder may take (no home trash, the device's trash
// impossible, a link or another user's folder in its place) is refused with
// a message and never lands in the working folder or a folder of the user's.
// On a mount of the test's own (a tmpfs in a mount namespace, as root) the
// item goes where Qt's own choice puts it.
#include "FileListTestSupport.h"

#include "VaultionproMobile/files/VmRenameItem.h"
#include "VaultionproMobile/files/VmTrashFolder.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace apptest;

namespace {

namespace fs = std::filesystem;

// The user's uid as decimal text, used in the ".Trash-$uid" and ".Trash/$uid" names the tests
// expect.
const std::string kUid = std::to_string(::getuid());

// The process's working folder for the object's life.
class ScopedWorkingFolder {
public:
    // The current folder is saved before the change so the destructor can restore it.
    explicit ScopedWorkingFolder(const std::string& folder) : m_previous(fs::current_path())
    {
        fs::current_path(folder);
    }
    // Restores the folder even when an ASSERT leaves the test early.
    ~ScopedWorkingFolder() { fs::current_path(m_previous); }
    // Copying is forbidden so the previous folder is restored exactly once.
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    fs::path m_previous;
};

// False for a missing path or a file; true only for an existing folder with no entries.
bool IsEmptyFolder(const std::string& folder) { return fs::is_directory(folder) && fs::is_empty(folder); }

// A home whose data folder cannot be made: a file lies on its way.
void MakeHomeWithoutTrash(const std::string& home)
{
    // The home itself exists, but the data folder below it cannot be made.
    fs::create_directories(home);
    // The tests point XDG_DATA_HOME at "blocked/share", which cannot be made with a file named
    // "blocked" in its place.
    std::ofstream(home + "/blocked") << "a file, not a folder";
}

TEST_F(FileListTest, WithoutAHomeTrashAnItemIsRefusedAndTheWorkingFolderStaysEmpty)
{
    // Home and working folder both lie outside the device, so a trash that went wrong would leave
    // its traces there.
    const std::string home = Elsewhere("home");
    MakeHomeWithoutTrash(home);
    ASSERT_TRUE(fs::create_directory(Elsewhere("work")));
    const vmtest::ScopedEnv homeEnv("HOME", home.c_str());
    const vmtest::ScopedEnv dataEnv("XDG_DATA_HOME", (home + "/blocked/share").c_str());
    // The working folder is switched last, after HOME and XDG_DATA_HOME are set.
    const ScopedWorkingFolder working(Elsewhere("work"));
    WriteText(Device("doc.txt"), "the user's document");
    OpenMainWindow();

    // The menu pick is queued before the right click that opens the menu.
    Select({"doc.txt"});
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_TRASH));
    RightClickRow("doc.txt");
    // Exactly one message, the no-trash-folder text naming the item.
    EXPECT_EQ(Seam().MessageTexts(), QStringList{VmFormatString(IDS_TRASH_NO_FOLDER, "doc.txt")});
    // The item stays on the device, nothing was dropped in the working folder, and the list still
    // shows its row.
    EXPECT_TRUE(Exists(Device("doc.txt")));
    EXPECT_TRUE(IsEmptyFolder(Elsewhere("work")));
    EXPECT_GE(Row("doc.txt"), 0);
}

// The device's trash by the rules' steps, on a top folder of the test's own.
TEST(TrashFolder, TheDevicesTrashFollowsTheRulesAndNeverALinkOrAnotherUsersFolder)
{
    // A case name, the state it lays below the top folder, the expected result and the trash
    // folder expected below the top.
    const struct {
        const char* name;
        std::function<void(const std::string& top)> lay;
        DWORD result;
        // The trash folder made, below the top folder.
        std::string folder;
    } rows[] = {
        {"nothing there", [](const std::string&) {}, ERROR_SUCCESS, ".Trash-" + kUid},
        {"a file at the user's trash name",
         [](const std::string& top) { std::ofstream(top + "/.Trash-" + kUid) << "x"; }, ERROR_FILE_NOT_FOUND, ""},
        {"a link at the user's trash name to a folder",
         [](const std::string& top) { fs::create_directory_symlink(top + "/Docs", top + "/.Trash-" + kUid); },
         ERROR_ACCESS_DENIED, ""},
        {"a link at the user's trash name to a file",
         [](const std::string& top) {
             // A link at the trash name that leads to a file is treated like a file there: not
             // found, not access denied.
             std::ofstream(top + "/note") << "x";
             fs::create_symlink(top + "/note", top + "/.Trash-" + kUid);
         },
         ERROR_FILE_NOT_FOUND, ""},
        {"a link at files",
         [](const std::string& top) {
             // The user's trash exists, but its files folder is a link into Docs.
             fs::create_directory(top + "/.Trash-" + kUid);
             fs::create_directory_symlink(top + "/Docs", top + "/.Trash-" + kUid + "/files");
         },
         ERROR_ACCESS_DENIED, ""},
        {"a shared trash with the sticky bit",
         [](const std::string& top) {
             // World-writable with the sticky bit, as a shared trash must be, so the user's folder
             // is made inside it.
             fs::create_directory(top + "/.Trash");
             ::chmod((top + "/.Trash").c_str(), 01777);
         },
         ERROR_SUCCESS, ".Trash/" + kUid},
        {"a shared trash without the sticky bit", [](const std::string& top) { fs::create_directory(top + "/.Trash"); },
         ERROR_SUCCESS, ".Trash-" + kUid},
        {"a link at the shared trash's name",
         [](const std::string& top) {
             // A folder fit for a shared trash, reached only through a link at ".Trash"; the
             // function falls back to ".Trash-$uid" rather than using it.
             fs::create_directory(top + "/Shared");
             ::chmod((top + "/Shared").c_str(), 01777);
             // The link is the only ".Trash" the function can see.
             fs::create_directory_symlink(top + "/Shared", top + "/.Trash");
         },
         ERROR_SUCCESS, ".Trash-" + kUid},
        {"a link at the user's folder in the shared trash",
         [](const std::string& top) {
             // A proper shared trash, but the user's folder in it is a link, which is refused.
             fs::create_directory(top + "/.Trash");
             ::chmod((top + "/.Trash").c_str(), 01777);
             // A link to Docs at the user's folder name inside the shared trash.
             fs::create_directory_symlink(top + "/Docs", top + "/.Trash/" + kUid);
         },
         ERROR_ACCESS_DENIED, ""},
    };
    // Each row gets a fresh top folder, so no row sees another's leftovers.
    for (const auto& row : rows) {
        vmtest::TestScratchFolder top("device-top");
        // Docs stands for a folder of the user's that the links point at.
        fs::create_directory(top / "Docs");
        row.lay(top.Path());
        std::string folder;
        EXPECT_EQ(VmPrepareDeviceTrashFolder(top.Path(), folder), row.result) << row.name;
        // For every row, refused or not, Docs must stay empty: no files or info folder was made
        // through a link.
        EXPECT_TRUE(IsEmptyFolder(top / "Docs")) << row.name;
        // A refused row returns no folder, so the checks below apply only to a success.
        if (row.result != ERROR_SUCCESS) continue;
        // The folder returned is the expected one below the top, e.g. "top/.Trash/1000" for a uid
        // of 1000 with the sticky shared trash.
        EXPECT_EQ(folder, top / row.folder) << row.name;
        // The trash folder and its files and info folders are each checked.
        for (const char* inside : {"", "/files", "/info"}) {
            struct stat entry {};
            // lstat does not follow links, so a link to a folder fails the directory check instead
            // of passing as one.
            ASSERT_EQ(::lstat((folder + inside).c_str(), &entry), 0) << row.name << inside;
            EXPECT_TRUE(S_ISDIR(entry.st_mode)) << row.name << inside;
            // Each must be a real folder readable and writable by its owner only.
            EXPECT_EQ(entry.st_mode & 0777, 0700u) << row.name << inside;
        }
    }
}

TEST(TrashFolder, ATrashFolderOfAnotherUsersIsRefused)
{
    // chown to another owner needs root, so without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    vmtest::TestScratchFolder top("device-top");
    ASSERT_TRUE(fs::create_directory(top / (".Trash-" + kUid)));
    // The user's trash name now holds a folder owned by uid and gid 4242 instead of the test's
    // uid.
    ASSERT_EQ(::chown((top / (".Trash-" + kUid)).c_str(), 4242, 4242), 0);
    std::string folder;
    // A trash folder of another owner is refused even though it has the right name and is a
    // folder.
    EXPECT_EQ(VmPrepareDeviceTrashFolder(top.Path(), folder), DWORD{ERROR_ACCESS_DENIED});
}

// The device's half: a tmpfs of its own as the device, in the mount
// namespace the test below starts it in; the working folder on the device,
// as when the program runs from a stick.
TEST(TrashOnAMountInAFreshProcess, TheItemGoesWhereTheRulesSayOrStays)
{
    // The variable is set only by the parent test below; run directly, this test skips.
    const char* folder = std::getenv("VM_TEST_TRASH_MOUNT");
    if (folder == nullptr) GTEST_SKIP() << "runs only as the child of the test below";
    const std::string device = std::string(folder) + "/device";
    const std::string home = std::string(folder) + "/home";
    // The tmpfs is mounted in the private mount namespace the parent starts, so it stays within
    // this process and its children.
    ASSERT_EQ(::mount("tmpfs", device.c_str(), "tmpfs", 0, "size=4m,mode=0755"), 0) << errno;
    // HOME lies in the scratch folder, on another filesystem than the tmpfs, so the home trash
    // cannot take an item from the device.
    const vmtest::ScopedEnv homeEnv("HOME", home.c_str());
    // The device's trash as Qt's choice would place it for this user.
    const std::string trash = device + "/.Trash-" + kUid;

    // A case name, whether a home trash can be made, the state laid on the device and the expected
    // result.
    const struct {
        const char* name;
        bool homeTrash;
        std::function<void()> lay;
        HRESULT result;
    } rows[] = {
        {"a file at the device's trash name, no home trash", false, [&] { std::ofstream(trash) << "x"; },
         HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {"a link at the device's trash name", true, [&] { fs::create_directory_symlink(device + "/Docs", trash); },
         HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {"a link at the device trash's files", true,
         [&] {
             fs::create_directory(trash);
             fs::create_directory_symlink(device + "/Docs", trash + "/files");
         },
         HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        // The home trash is on another mount, where the item cannot go.
        {"a file at the device's trash name, a home trash", true, [&] { std::ofstream(trash) << "x"; },
         HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {"nothing there", false, [] {}, S_OK},
    };
    for (const auto& row : rows) {
        // The device's contents are cleared between rows but the mount point itself stays.
        for (const fs::directory_entry& entry : fs::directory_iterator(device)) fs::remove_all(entry.path());
        // Home is rebuilt for each row, with or without a way to make its trash.
        fs::remove_all(home);
        if (row.homeTrash) {
            fs::create_directories(home);
        } else {
            MakeHomeWithoutTrash(home);
        }
        // Without a home trash, the data folder points under the file that blocks it.
        const vmtest::ScopedEnv dataEnv("XDG_DATA_HOME",
                                        (home + (row.homeTrash ? "/share" : "/blocked/share")).c_str());
        // The working folder is on the device, as when the program runs from a stick.
        fs::create_directory(device + "/work");
        fs::create_directory(device + "/Docs");
        std::ofstream(device + "/doc.txt") << "the user's document";
        row.lay();
        // The working folder is switched after the state is laid, and restored when the row ends.
        const ScopedWorkingFolder working(device + "/work");

        std::string journalled;
        EXPECT_EQ(VmMoveItemToTrash(device + "/doc.txt", journalled), row.result) << row.name;
        // Whatever the result, nothing was moved into the working folder or through a link into
        // Docs.
        EXPECT_TRUE(IsEmptyFolder(device + "/work")) << row.name;
        EXPECT_TRUE(IsEmptyFolder(device + "/Docs")) << row.name;
        // A success moves the item into the device's trash with its info file beside it.
        if (SUCCEEDED(row.result)) {
            EXPECT_FALSE(fs::exists(device + "/doc.txt")) << row.name;
            EXPECT_TRUE(fs::is_regular_file(trash + "/files/doc.txt")) << row.name;
            EXPECT_TRUE(fs::is_regular_file(trash + "/info/doc.txt.trashinfo")) << row.name;
        } else {
            // A refusal leaves the item where it was.
            EXPECT_TRUE(fs::is_regular_file(device + "/doc.txt")) << row.name;
        }
    }
}

TEST(TrashOnAMount, TheItemGoesWhereTheRulesSayOrStays)
{
    // unshare is looked up on PATH.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    // A trial "unshare -m true" shows whether a mount namespace can be made here at all.
    if (::geteuid() != 0 || unshare.isEmpty() ||
        QProcess::execute(unshare, {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "a device of the test's own needs root and a mount namespace (unshare -m)";
    vmtest::TestScratchFolder folder("trash-mount");
    ASSERT_TRUE(fs::create_directory(folder / "device"));
    QProcess child;
    // The child inherits this environment plus the folder it mounts under.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VM_TEST_TRASH_MOUNT"), QString::fromStdString(folder.Path()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child reruns this same test binary, filtered to the child test, in a new mount namespace
    // whose mounts do not propagate back out.
    child.start(unshare, {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=TrashOnAMountInAFreshProcess.*")});
    // The child gets up to two minutes.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A zero exit is not enough: a child that skipped or matched no test also exits 0, so the
    // output must report one test passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

}  // namespace
