// covers a file system that numbers and names its entries as FAT and exFAT
// do: what "Decrypt to" made is still deleted at close, and the program's own
// files are still its own, after every inode number changed; there, without a
// birth time, a copy changed is kept and named, and a folder of the user's
// at a copied folder's name is kept with all it holds, unnamed. Where numbers stay, another file or a link put at a
// recorded name, even one given the freed number, is still not taken for the
// recorded file, while a copy changed in place still is. Times are compared
// at the file system's own step, and a recorded file is looked at by its
// file system first: one whose driver ended, or another at its place, is its
// device gone; on an overlay whose files tell other device numbers than its
// folders, and whose folders take new numbers, an item is looked at as on
// any disk. A rename that changes only the case of a
// name renames the item, also where every spelling has a number of its own,
// while another item of the name is still refused; a passing name left
// behind is passed over, and an item stuck at its passing name is said to be
// there. The records an item's path names are found, through their index,
// under every spelling the device takes for one.
#include "CreatedTreeTestSupport.h"
#include "StickTestSupport.h"

#include "VaultionproMobile/files/VmCreatedTree.h"
#include "VaultionproMobile/files/VmFileIdentity.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmOwnChange.h"
#include "VaultionproMobile/files/VmPathIndex.h"
#include "VaultionproMobile/files/VmProgramFiles.h"
#include "VaultionproMobile/files/VmRenameItem.h"
#include "platform/FileDescriptor.h"
#include "platform/FileNumbers.h"
#include "platform/WinError.h"
#include "tests/support/TestClockTick.h"
#include "tests/support/TestFuseFatFolder.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestOverlayFolder.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using Numbering = vmtest::FuseFatFolder::Numbering;

std::uint64_t NumberOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

bool ExistsAt(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<VmFolderEntry> entries;
    VmListFolder(folder, entries);
    std::vector<std::string> names;
    for (const VmFolderEntry& entry : entries) names.push_back(entry.name);
    return names;
}

}  // namespace

TEST(FatLikeFileSystem, WhatTheProgramMadeAndItsOwnFilesAreKnownAfterTheNumbersChange)
{
    vmtest::TestScratchFolder root("renumbered");
    const vmtest::FuseFatFolder stick(root.Path());
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    const std::string failures = stick.Inside([&]() -> std::string {
        const std::string folder = stick.Folder();
        const std::string program = folder + "/Tools";
        for (const std::string& made : {program, program + "/lib"}) {
            if (::mkdir(made.c_str(), 0755) != 0) return "cannot make " + made;
        }
        for (const std::string& file :
             {program + "/VaultionMobile.sh", program + "/lib/libA.so", folder + "/notes.txt"})
            std::ofstream(file) << "x";
        std::ofstream(program + "/" + kVmBundleListName) << "VaultionMobile.sh\nlib/libA.so\n";

        CVmCreatedTree tree;
        if (!tree.CreateRoot(folder, "Folder")) return "no copied folder";
        const std::string copy = tree.GetRoot();
        for (const std::string& item : {copy + "/Sub/", copy + "/x.txt", copy + "/Sub/y.txt"}) {
            if (!apptest::MakeInTree(tree, item)) return "cannot make " + item;
        }
        const CVmProgramFiles own(program);

        const std::uint64_t before = NumberOf(copy + "/x.txt");
        if (!stick.Renumber()) return "the file system did not renumber";
        if (NumberOf(copy + "/x.txt") == before) return "the number stayed";

        std::string found;
        for (const std::string& file :
             {program + "/VaultionMobile.sh", program + "/lib/libA.so", program + "/" + kVmBundleListName}) {
            if (!own.IsOwnFile(file)) found += file + " is not the program's own; ";
        }
        if (own.IsOwnFile(folder + "/notes.txt")) found += "the user's notes are the program's own; ";
        VmTreeLeft left;
        if (tree.DeleteCreated(left) != VmTreeDeletion::Deleted) found += "the copied folder was not deleted; ";
        if (!left.kept.empty() || !left.notFound.empty()) found += "a copy was kept or not found; ";
        if (ExistsAt(copy)) found += copy + " stays; ";
        if (!ExistsAt(folder + "/notes.txt")) found += "the user's notes went; ";
        return found;
    });
    EXPECT_EQ(failures, "");
}

// Where numbers name files, what stands at a recorded name is the recorded
// file only while it has the recorded number.
TEST(FatLikeFileSystem, WhereNumbersStayAnotherFileOrALinkAtARecordedNameSurvives)
{
    namespace fs = std::filesystem;
    // Each is made before the file goes, so that it cannot take the file's
    // freed number.
    const struct {
        const char* name;
        // Puts something of the user's at the recorded file's path.
        void (*replace)(const std::string& path, const std::string& elsewhere);
    } rows[] = {
        {"another file", [](const std::string& path, const std::string&) { std::ofstream(path + ".new") << "mine"; }},
        {"a link",
         [](const std::string& path, const std::string& elsewhere) { fs::create_symlink(elsewhere, path + ".new"); }},
        {"a hard link",
         [](const std::string& path, const std::string& elsewhere) { fs::create_hard_link(elsewhere, path + ".new"); }},
    };
    for (const auto& row : rows) {
        vmtest::TestScratchFolder root("numbered");
        const std::string elsewhere = root / "mine.txt";
        std::ofstream(elsewhere) << "the user's";
        CVmCreatedTree tree;
        ASSERT_TRUE(tree.CreateRoot(root.Path(), "Folder")) << row.name;
        const std::string file = tree.GetRoot() + "/x.txt";
        std::ofstream(file) << "in clear";
        tree.Record(file);
        row.replace(file, elsewhere);
        fs::rename(file + ".new", file);
        VmTreeLeft left;
        EXPECT_EQ(tree.DeleteCreated(left), VmTreeDeletion::Kept) << row.name;
        EXPECT_EQ(left.kept, std::vector<std::string>{file}) << row.name;
        EXPECT_EQ(left.notFound, std::vector<std::string>{}) << row.name;
        EXPECT_TRUE(ExistsAt(file)) << row.name;
        EXPECT_TRUE(ExistsAt(elsewhere)) << row.name;
    }
}

// ext4 hands a freed inode number out again at once, so a record of the
// device and the number alone would take the next file made at the path
// for the copy; its birth time tells them apart. A copy changed in place is
// kept as well: on every file system it is the copy only while it has the
// size and time the program left.
TEST(FatLikeFileSystem, WhereNumbersStayAFileGivenTheCopysFreedNumberIsNotTheCopy)
{
    vmtest::TestScratchFolder root("numbered-reuse");
    CVmCreatedTree tree;
    ASSERT_TRUE(tree.CreateRoot(root.Path(), "Folder"));
    const std::string edited = tree.GetRoot() + "/edited.txt";
    const std::string replaced = tree.GetRoot() + "/replaced.txt";
    for (const std::string& file : {edited, replaced}) ASSERT_TRUE(apptest::MakeInTree(tree, file)) << file;
    std::ofstream(edited, std::ios::app) << ", edited in place";
    const std::uint64_t freed = NumberOf(replaced);
    ASSERT_EQ(::unlink(replaced.c_str()), 0);
    vmtest::PassTheClockTickOfNow();
    bool reused = false;
    for (int attempt = 0; attempt < 16 && !reused; ++attempt) {
        const std::string made = replaced + std::to_string(attempt);
        std::ofstream(made) << "the user's own";
        reused = NumberOf(made) == freed;
        if (reused || attempt == 15) {
            ASSERT_EQ(::rename(made.c_str(), replaced.c_str()), 0);
        }
    }
    VmTreeLeft left;
    EXPECT_EQ(tree.DeleteCreated(left), VmTreeDeletion::Kept);
    EXPECT_EQ(left.kept, (std::vector<std::string>{replaced, edited}))
        << "the freed number was given again: " << reused;
    EXPECT_EQ(left.notFound, std::vector<std::string>{});
    EXPECT_TRUE(ExistsAt(edited));
    EXPECT_TRUE(ExistsAt(replaced));
}

// The FUSE drivers of FAT and exFAT tell no birth time: there a file is the
// copy only while it has the size and the modification time the program
// left, and a folder while it has the modification time the program left.
// A folder of the user's made at a copy's name, or renamed onto it, is not
// the copy, empty or not: nothing in it goes, and no file of the user's in it
// is named as a copy. A copy changed since stays and is named, and its
// folder stays. A copy left as the decryption left it still goes, folders and
// all, though deleting its files changes its folders' times.
TEST(FatLikeFileSystem, WithoutABirthTimeOnlyCopiesAndFoldersAsTheProgramLeftThemGo)
{
    vmtest::TestScratchFolder root("renumbered-close");
    const vmtest::FuseFatFolder stick(root.Path());
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    const std::string failures = stick.Inside([&]() -> std::string {
        const std::string folder = stick.Folder();
        std::string found;
        // A copy of a folder with the files and folders (ending in "/").
        const auto copy = [&](const std::string& name, const std::vector<std::string>& items) {
            CVmCreatedTree tree;
            if (!tree.CreateRoot(folder, name)) found += "no copy " + name + "; ";
            std::vector<std::string> paths{tree.GetRoot()};
            for (const std::string& item : items) {
                if (!apptest::MakeInTree(tree, tree.GetRoot() + "/" + item, "the copy of " + item))
                    found += "cannot make " + item + "; ";
                paths.push_back(VmTrimSeparators(tree.GetRoot() + "/" + item));
            }
            {
                // The decryption changes each copied file where it lies, two
                // hours before the close.
                const CVmOwnChange decryption(&tree, paths);
                const timespec made[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
                for (const std::string& item : items) {
                    if (item.back() != '/') std::ofstream(tree.GetRoot() + "/" + item, std::ios::app) << ", decrypted";
                }
                for (const std::string& path : paths) ::utimensat(AT_FDCWD, path.c_str(), made, 0);
                for (const std::string& item : items) {
                    if (item.back() != '/') apptest::WriteLeftAsItIs(decryption, tree.GetRoot() + "/" + item);
                }
            }
            return tree;
        };
        const struct {
            CVmCreatedTree tree;
            VmTreeDeletion deletion;
        } copies[] = {
            {copy("Música (1)", {"Álbum 1/", "Álbum 1/file 005.txt"}), VmTreeDeletion::Kept},
            {copy("Fotos", {"file 003"}), VmTreeDeletion::Kept},
            {copy("Docs", {"sub/"}), VmTreeDeletion::Kept},
            {copy("Papeles", {"sub/", "a.txt"}), VmTreeDeletion::Kept},
            {copy("Editada", {"c.txt"}), VmTreeDeletion::Kept},
            {copy("Intacta", {"Sub/", "Sub/a.txt", "b.txt"}), VmTreeDeletion::Deleted},
        };

        struct statx info {};
        if (::statx(AT_FDCWD, (folder + "/Intacta/b.txt").c_str(), 0, STATX_BTIME, &info) != 0 ||
            (info.stx_mask & STATX_BTIME) != 0)
            found += "the file system tells a birth time; ";

        // The copies go outside the program, and folders of the user's take
        // their names: made there, or renamed onto one, an hour before.
        for (const char* name : {"Música (1)", "Fotos", "Docs", "Papeles"})
            std::filesystem::remove_all(folder + "/" + name);
        for (const char* made : {"Música (1)", "Música (1)/Álbum 1", "Mis fotos", "Docs", "Papeles", "Papeles/sub"})
            ::mkdir((folder + "/" + made).c_str(), 0755);
        for (const char* file : {"Música (1)/Álbum 1/file 005.txt", "Mis fotos/file 003", "Papeles/a.txt"})
            std::ofstream(folder + "/" + file) << "the user's own text";
        std::ofstream(folder + "/Música (1)/otro.txt") << "mine";
        std::ofstream(folder + "/Mis fotos/otra.txt") << "mine";
        const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        for (const char* mine : {"Música (1)/Álbum 1/file 005.txt", "Música (1)/Álbum 1", "Música (1)",
                                 "Mis fotos/file 003", "Mis fotos", "Docs", "Papeles/a.txt", "Papeles/sub", "Papeles"})
            ::utimensat(AT_FDCWD, (folder + "/" + mine).c_str(), hourAgo, 0);
        ::rename((folder + "/Mis fotos").c_str(), (folder + "/Fotos").c_str());
        std::ofstream(folder + "/Editada/c.txt", std::ios::app) << ", changed";
        if (!stick.Renumber()) return "the file system did not renumber";

        VmTreeLeft left;
        for (const auto& [tree, deletion] : copies) {
            if (tree.DeleteCreated(left) != deletion) found += tree.GetRoot() + " came to another end; ";
        }
        if (!left.notFound.empty()) found += "a copy was not found; ";
        if (ExistsAt(folder + "/Intacta")) found += "the untouched copy stays; ";
        for (const char* mine : {"Música (1)/Álbum 1/file 005.txt", "Música (1)/otro.txt", "Fotos/file 003",
                                 "Fotos/otra.txt", "Docs", "Papeles/sub", "Papeles/a.txt", "Editada/c.txt"}) {
            if (!ExistsAt(folder + "/" + mine)) found += std::string(mine) + " went; ";
        }
        if (left.kept != std::vector<std::string>{folder + "/Editada/c.txt"}) {
            found += "named as kept:";
            for (const std::string& path : left.kept) found += " " + path;
        }
        return found;
    });
    EXPECT_EQ(failures, "");
}

// A time read while the kernel still caches an entry can be finer than the
// one the file system stored: modification and birth times are the same
// within its step. A birth time hides no change of size or time, and a file
// with a second name is not the copy.
TEST(FileIdentity, ATimeIsComparedAtTheFileSystemsOwnStep)
{
    constexpr std::int64_t kSecond = 1000000000;
    constexpr std::int64_t kExfat = kSecond / 100;
    constexpr std::int64_t kFat = 2 * kSecond;
    const auto renumbered = [](std::int64_t step, std::uint64_t size, std::int64_t modified, std::int64_t born = 0) {
        VmFileIdentity identity;
        identity.numbered = false;
        identity.timeStep = step;
        identity.size = size;
        identity.modified = modified;
        identity.born = born;
        return identity;
    };
    // The same inode number, with the birth time given or, where none is
    // told, the size and the time kept to the second.
    const auto numbered = [](std::int64_t born, std::uint64_t size = 5, std::int64_t modified = 0) {
        VmFileIdentity identity;
        identity.inode = 12;
        identity.born = born;
        identity.size = size;
        identity.modified = modified;
        identity.timeStep = kSecond;
        return identity;
    };
    const auto linked = [](VmFileIdentity identity) {
        identity.links = 2;
        return identity;
    };
    // On the device, and on the file system of that identity ("" for none
    // read).
    const auto on = [](VmFileIdentity identity, std::uint64_t device, const char* volume) {
        identity.device = device;
        identity.fileSystem.identity = volume;
        return identity;
    };
    const std::int64_t fine = 1000 * kSecond + 345678901;
    const struct {
        const char* name;
        VmFileIdentity recorded;
        VmFileIdentity now;
        bool same;
    } rows[] = {
        {"exFAT, stored to 10 ms", renumbered(kExfat, 5, fine), renumbered(kExfat, 5, 1000 * kSecond + 340000000),
         true},
        {"exFAT, 20 ms later", renumbered(kExfat, 5, fine), renumbered(kExfat, 5, fine + 2 * kExfat), false},
        {"FAT, stored to 2 s", renumbered(kFat, 5, 1001 * kSecond + 345678901), renumbered(kFat, 5, 1000 * kSecond),
         true},
        {"FAT, 2 s later", renumbered(kFat, 5, fine), renumbered(kFat, 5, fine + kFat), false},
        {"another size", renumbered(kFat, 5, fine), renumbered(kFat, 6, fine), false},
        {"a birth time hides no change of size and time", renumbered(kExfat, 5, fine, fine),
         renumbered(kExfat, 9, fine + kSecond, fine), false},
        {"a birth time hides no change of time alone", renumbered(kExfat, 5, fine, fine),
         renumbered(kExfat, 5, fine + kSecond, fine), false},
        {"a birth time stored to 10 ms", renumbered(kExfat, 5, fine, fine),
         renumbered(kExfat, 5, fine, 1000 * kSecond + 340000000), true},
        {"born 10 ms later", renumbered(kExfat, 5, fine, fine), renumbered(kExfat, 5, fine, fine + kExfat), false},
        {"NTFS, born to 100 ns", numbered(fine), numbered(1000 * kSecond + 345678900), true},
        {"born a millisecond later", numbered(fine), numbered(fine + kSecond / 1000), false},
        {"born the same, written a millisecond later", numbered(fine, 5, fine),
         numbered(fine, 5, fine + kSecond / 1000), false},
        {"born the same, written the same", numbered(fine, 5, fine), numbered(fine, 5, fine), true},
        {"born the same, another size", numbered(fine, 5, fine), numbered(fine, 6, fine), false},
        {"a second name", numbered(fine, 5, fine), linked(numbered(fine, 5, fine)), false},
        {"the number given again, no birth time", numbered(0, 5, 1000 * kSecond),
         numbered(0, 9, 1000 * kSecond + kSecond / 2), false},
        {"the number, size and second, no birth time", numbered(0, 5, 1000 * kSecond), numbered(0, 5, 1000 * kSecond),
         true},
        {"the number and size a second later, no birth time", numbered(0, 5, 1000 * kSecond),
         numbered(0, 5, 1001 * kSecond), false},
        {"its file system put back as another device", on(numbered(fine, 5, fine), 1793, "ext4 a1"),
         on(numbered(fine, 5, fine), 1794, "ext4 a1"), true},
        {"another file system as the same device", on(numbered(fine, 5, fine), 1793, "ext4 a1"),
         on(numbered(fine, 5, fine), 1793, "ext4 b2"), false},
        {"another device, no identity read now", on(numbered(fine, 5, fine), 1793, "ext4 a1"),
         on(numbered(fine, 5, fine), 1794, ""), false},
        {"the same device, no identity recorded", on(numbered(fine, 5, fine), 1793, ""),
         on(numbered(fine, 5, fine), 1793, "ext4 a1"), true},
    };
    for (const auto& row : rows) EXPECT_EQ(VmIsSameFile(row.recorded, row.now), row.same) << row.name;
}

// Whether a file system keeps inode numbers is asked of each file system the
// identities are read on, not of each device number: an exFAT stick that
// comes as the very device an ext4 stick was on keeps none, and its files are
// known by their paths, whose numbers change once the kernel lets go of them.
TEST(FileIdentity, AStickThatComesAsTheDeviceAnotherWasOnIsAskedAnewWhetherItKeepsNumbers)
{
    const vmtest::TestScratchFolder scratch("identity-numbers");
    const std::string folder = scratch / "stick";
    apptest::Stick stick(apptest::StickKind::Ext4, folder, folder + ".img", true);
    if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
    const std::string contents = scratch / "contents";
    ASSERT_EQ(::mkdir(contents.c_str(), 0755), 0);
    std::ofstream(contents + "/letter.txt") << "the exFAT stick's letter";
    std::ofstream(stick.Path("letter.txt")) << "the ext4 stick's letter";

    CVmFileIdentities reader;
    VmFolderEntry entry;
    VmFileIdentity identity;
    ASSERT_TRUE(reader.Read(stick.Path("letter.txt"), entry, identity));
    EXPECT_TRUE(identity.numbered);
    const dev_t device = stick.Device();
    ASSERT_TRUE(stick.Pull());
    ASSERT_EQ(stick.PutOther(apptest::LoopNumber::Same, scratch / "exfat.img", contents, apptest::StickKind::ExFat),
              "");
    ASSERT_EQ(stick.Device(), device);
    ASSERT_TRUE(reader.Read(stick.Path("letter.txt"), entry, identity));
    EXPECT_FALSE(identity.numbered);
    EXPECT_EQ(identity.timeStep, vmplat::RenumberedTimeStep(stick.Path()));
    EXPECT_NE(identity.timeStep, 0);
}

// A recorded file is looked at by its file system first: where that no
// longer answers (the stick pulled, its driver ended while the kernel still
// tells the file's attributes) or another stands at its place (another stick
// of the identity recorded, or, where the record read none, a stick at
// another number or of another kind at the number), the file's device is
// gone, whatever is at its path. Only where its own file system answers,
// back at whatever number, is it the file, another, or nothing.
TEST(FileIdentity, ARecordedFileIsLookedAtByItsFileSystemFirst)
{
    enum class Then { Untouched, Edited, Deleted, Pulled, DriverEnded, PutBack, OtherStick, ExFatStick };
    const struct {
        const char* name;
        apptest::StickKind kind;
        // The record holds the identity of the file's file system, else it
        // was made where none could be read.
        bool volume;
        Then then;
        VmItemLook look;
    } rows[] = {
        {"untouched", apptest::StickKind::ExFat, true, Then::Untouched, VmItemLook::Same},
        {"edited", apptest::StickKind::ExFat, true, Then::Edited, VmItemLook::Another},
        {"deleted", apptest::StickKind::ExFat, true, Then::Deleted, VmItemLook::Nothing},
        {"the stick pulled", apptest::StickKind::Ext4, false, Then::Pulled, VmItemLook::DeviceGone},
        {"the FAT-like stick's driver ended", apptest::StickKind::FatLike, false, Then::DriverEnded,
         VmItemLook::DeviceGone},
        {"the exFAT driver ended", apptest::StickKind::ExFat, true, Then::DriverEnded, VmItemLook::DeviceGone},
        {"put back above, its identity recorded", apptest::StickKind::ExFat, true, Then::PutBack, VmItemLook::Same},
        {"put back above, none recorded", apptest::StickKind::ExFat, false, Then::PutBack, VmItemLook::DeviceGone},
        {"another stick at its number, with a file of the name", apptest::StickKind::ExFat, true, Then::OtherStick,
         VmItemLook::DeviceGone},
        {"an exFAT stick at an ext4 stick's number, no identity recorded", apptest::StickKind::Ext4, false,
         Then::ExFatStick, VmItemLook::DeviceGone},
    };
    const vmtest::TestScratchFolder scratch("identity-look");
    const std::string contents = scratch / "contents";
    ASSERT_EQ(::mkdir(contents.c_str(), 0755), 0);
    std::ofstream(contents + "/letter.txt") << "the other stick's letter";
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = scratch / ("stick " + std::to_string(++number));
        apptest::Stick stick(row.kind, folder, folder + ".img", true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        if (row.kind == apptest::StickKind::FatLike) {
            ASSERT_TRUE(stick.LetTheKernelCache());
        }
        const std::string letter = stick.Path("letter.txt");
        std::ofstream(letter) << "the stick's letter";
        CVmFileIdentities reader;
        VmFolderEntry entry;
        VmFileIdentity recorded;
        ASSERT_TRUE(reader.Read(letter, entry, recorded));
        if (row.volume) {
            ASSERT_FALSE(recorded.fileSystem.identity.empty());
        } else {
            recorded.fileSystem.identity.clear();
        }
        const dev_t device = stick.Device();
        // Held open, the file's entry cannot be dropped from the kernel's
        // caches.
        vmplat::UniqueFd held;
        switch (row.then) {
        case Then::Untouched: break;
        case Then::Edited: std::ofstream(letter, std::ios::app) << ", edited"; break;
        case Then::Deleted: ASSERT_EQ(::unlink(letter.c_str()), 0); break;
        case Then::Pulled: ASSERT_TRUE(stick.Pull()); break;
        case Then::DriverEnded:
            held.Reset(::open(letter.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
            ASSERT_TRUE(held.Valid());
            ASSERT_TRUE(ExistsAt(letter));
            ASSERT_TRUE(stick.KillDriver());
            // The kernel still tells the file from what the driver told it.
            EXPECT_TRUE(ExistsAt(letter));
            break;
        case Then::PutBack:
            ASSERT_TRUE(stick.Pull());
            ASSERT_EQ(stick.PutBack(apptest::LoopNumber::Above), "");
            break;
        case Then::OtherStick:
        case Then::ExFatStick:
            ASSERT_TRUE(stick.Pull());
            ASSERT_EQ(
                stick.PutOther(apptest::LoopNumber::Same, folder + " other.img", contents,
                               row.then == Then::ExFatStick ? std::optional(apptest::StickKind::ExFat) : std::nullopt),
                "");
            ASSERT_EQ(stick.Device(), device);
            break;
        }
        VmFileIdentity now;
        EXPECT_EQ(reader.Look(letter, recorded, entry, now), row.look);
        EXPECT_EQ(reader.LookUpVolumeOf(letter, recorded) == vmplat::VolumeLookUp::Gone,
                  row.look == VmItemLook::DeviceGone);
    }
}

// An overlay whose layers lie on different file systems (mounted without
// xino, as a live session's home is) tells its files other device numbers
// than its folders, one for each layer, and gives a folder a new number
// whenever it reads it again: a file the program wrote there, a file of the
// lower layer and a folder made there are each looked at as on any disk, the
// file system their folder tells answering for them, a folder by its path
// and times.
TEST(FileIdentity, OnAnOverlayAnItemIsLookedAtAsOnAnyDisk)
{
    enum class Then { Untouched, Edited, Deleted, NumberedAnew };
    const struct {
        const char* name;
        const char* item;
        Then then;
        VmItemLook look;
    } rows[] = {
        {"a file written there", "New/new.txt", Then::Untouched, VmItemLook::Same},
        {"a file written there, edited", "New/new.txt", Then::Edited, VmItemLook::Another},
        {"a file written there, deleted", "New/new.txt", Then::Deleted, VmItemLook::Nothing},
        {"a file of the lower layer", "Old/old.txt", Then::Untouched, VmItemLook::Same},
        {"a folder made there", "New", Then::Untouched, VmItemLook::Same},
        {"a folder made there, numbered anew", "New", Then::NumberedAnew, VmItemLook::Same},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const vmtest::ScratchOverlay home("identity-overlay");
        const vmtest::OverlayFolder& overlay = home.Overlay();
        if (!overlay.Ready()) GTEST_SKIP() << overlay.Reason();
        const vmtest::OverlayFolder::ThreadInside inside(overlay);
        ASSERT_TRUE(inside.Entered());
        ASSERT_EQ(::mkdir(overlay.Path("New").c_str(), 0755), 0);
        const std::string item = overlay.Path(row.item);
        CVmFileIdentities reader;
        VmFolderEntry entry;
        VmFileIdentity recorded;
        if (row.item == std::string("New/new.txt")) {
            // As the program's own write left it, told by its descriptor.
            const vmplat::UniqueFd written(::open(item.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            ASSERT_TRUE(written.Valid());
            ASSERT_EQ(::write(written.Get(), "written", 7), 7);
            struct statx left {};
            ASSERT_EQ(::statx(written.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &left), 0);
            reader.FromState(item, left, recorded);
        } else {
            ASSERT_TRUE(reader.Read(item, entry, recorded));
        }
        ASSERT_NE(recorded.fileSystem.device, recorded.folder ? 0 : recorded.device) << "the folder tells its own";
        switch (row.then) {
        case Then::Untouched: break;
        case Then::Edited: std::ofstream(item, std::ios::app) << ", edited"; break;
        case Then::Deleted: ASSERT_EQ(::unlink(item.c_str()), 0); break;
        // The number the overlay gives it once it read it again.
        case Then::NumberedAnew: recorded.inode += ++number; break;
        }
        VmFileIdentity now;
        EXPECT_EQ(reader.Look(item, recorded, entry, now), row.look);
        EXPECT_EQ(reader.LookUpVolumeOf(item, recorded), vmplat::VolumeLookUp::Reached);
    }
}

// Per name, every spelling of the file has a number of its own, so numbers
// cannot tell the file's own name from another file's.
TEST(FatLikeFileSystem, ARenameThatChangesOnlyTheCaseRenamesTheItemAndAnotherItemOfTheNameIsRefused)
{
    for (const auto numbering : {Numbering::PerEntry, Numbering::PerName}) {
        SCOPED_TRACE(numbering == Numbering::PerName ? "numbered per name" : "numbered per entry");
        vmtest::TestScratchFolder root("fat-rename");
        const vmtest::FuseFatFolder stick(root.Path(), numbering);
        if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
        const std::string failures = stick.Inside([&]() -> std::string {
            const std::string folder = stick.Folder();
            std::ofstream(folder + "/notes.txt") << "notes";
            std::ofstream(folder + "/a.txt") << "a";
            std::ofstream(folder + "/b.txt") << "b";
            if (::mkdir((folder + "/sub").c_str(), 0755) != 0) return "cannot make the folder";
            if (numbering == Numbering::PerName) {
                std::ifstream held(folder + "/notes.txt");
                if (NumberOf(folder + "/notes.txt") == NumberOf(folder + "/NOTES.TXT"))
                    return "the spellings share a number";
            }
            const struct {
                const char* from;
                const char* to;
                HRESULT result;
                // The names in the folder afterwards.
                std::vector<std::string> names;
            } rows[] = {
                {"notes.txt", "Notes.txt", S_OK, {"Notes.txt", "a.txt", "b.txt", "sub"}},
                {"Notes.txt", "NOTES.TXT", S_OK, {"NOTES.TXT", "a.txt", "b.txt", "sub"}},
                {"sub", "Sub", S_OK, {"NOTES.TXT", "Sub", "a.txt", "b.txt"}},
                {"a.txt", "B.txt", HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), {"NOTES.TXT", "Sub", "a.txt", "b.txt"}},
                {"a.txt", "b.txt", HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), {"NOTES.TXT", "Sub", "a.txt", "b.txt"}},
            };
            std::string found;
            for (const auto& row : rows) {
                std::string renamed;
                const HRESULT hr = VmRenameItem(folder + "/" + row.from, row.to, renamed);
                const std::string rename = std::string(row.from) + " -> " + row.to;
                if (hr != row.result) found += rename + " gave another result; ";
                if (renamed != folder + "/" + (SUCCEEDED(row.result) ? row.to : row.from))
                    found += rename + " gave another path; ";
                if (Names(folder) != row.names) found += rename + " left other names; ";
            }
            std::ifstream notes(folder + "/NOTES.TXT");
            std::string text;
            std::getline(notes, text);
            if (text != "notes") found += "the renamed file lost its contents; ";
            return found;
        });
        EXPECT_EQ(failures, "");
    }
}

// A passing name left by a run that ended half way is another item's; an
// item that can go neither on from the passing name nor back says where it
// is.
TEST(FatLikeFileSystem, ACaseOnlyRenamePassesALeftPassingNameOverAndTellsWhereItStopped)
{
    for (const auto numbering : {Numbering::PerEntry, Numbering::PerName}) {
        SCOPED_TRACE(numbering == Numbering::PerName ? "numbered per name" : "numbered per entry");
        vmtest::TestScratchFolder root("fat-passing");
        const vmtest::FuseFatFolder stick(root.Path(), numbering);
        if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
        const std::string failures = stick.Inside([&]() -> std::string {
            const std::string folder = stick.Folder();
            const std::string left = folder + "/.vm-rename-" + std::to_string(::getpid());
            std::ofstream(folder + "/notes.txt") << "notes";
            std::ofstream(left) << "left";
            std::string found;
            std::string renamed;
            if (VmRenameItem(folder + "/notes.txt", "NOTES.TXT", renamed) != S_OK) found += "the rename failed; ";
            if (Names(folder) != std::vector<std::string>{".vm-rename-" + std::to_string(::getpid()), "NOTES.TXT"})
                found += "other names after the rename; ";
            std::string text;
            std::getline(std::ifstream(left), text);
            if (text != "left") found += "the left item changed; ";

            vmtest::TestLogCapture log;
            if (!stick.PullAfterNextRename()) return "the device cannot be pulled";
            const HRESULT hr = VmRenameItem(folder + "/NOTES.TXT", "Notes.txt", renamed);
            if (SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) found += "another result; ";
            if (VmParentOf(renamed) != folder || renamed == left || VmFileNameOf(renamed).rfind(".vm-rename-", 0) != 0)
                found += "the item is said to be at '" + renamed + "'; ";
            if (log.Take().find("is now '" + renamed + "'") == std::string::npos)
                found += "no log line says where the item is; ";
            return found;
        });
        EXPECT_EQ(failures, "");
    }
}

// The records an item's path names are found through their index, which
// asks the device about the candidates only: under each spelling the device
// takes for the item's name or a folder's above it, at any depth, exactly
// those that the item's path names when asked of every record. A device that
// folds ASCII letters only holds Ä and ä apart; one that compares names as
// exFAT's up-case table does takes them for one, and holds µ and μ apart,
// which Qt folds alike.
TEST(FatLikeFileSystem, TheRecordsAPathNamesAreFoundUnderEverySpellingTheDeviceTakesForOne)
{
    using Folding = vmtest::FuseFatFolder::Folding;
    const std::vector<std::string> recorded = {"Docs",
                                               "DOCS/Sub/a.txt",
                                               "docs/sub/A.TXT",
                                               "Docs/\u00C4rger.txt",
                                               "docs/\u00E4RGER.TXT",
                                               "Docs/scan 10\u00B5m.txt",
                                               "Docs/scan 10\u03BCm.txt",
                                               "Docs2/a.txt",
                                               "Doc.txt"};
    const struct {
        const char* item;
        // The records named where the device folds ASCII letters only, and
        // where it folds as exFAT's up-case table does.
        std::vector<std::string> asciiNames;
        std::vector<std::string> upCaseNames;
    } rows[] = {
        {"", recorded, recorded},
        {"Docs",
         {"Docs", "DOCS/Sub/a.txt", "docs/sub/A.TXT", "Docs/\u00C4rger.txt", "docs/\u00E4RGER.TXT",
          "Docs/scan 10\u00B5m.txt", "Docs/scan 10\u03BCm.txt"},
         {"Docs", "DOCS/Sub/a.txt", "docs/sub/A.TXT", "Docs/\u00C4rger.txt", "docs/\u00E4RGER.TXT",
          "Docs/scan 10\u00B5m.txt", "Docs/scan 10\u03BCm.txt"}},
        {"Docs/Sub", {"DOCS/Sub/a.txt", "docs/sub/A.TXT"}, {"DOCS/Sub/a.txt", "docs/sub/A.TXT"}},
        {"Docs/\u00C4rger.txt", {"Docs/\u00C4rger.txt"}, {"Docs/\u00C4rger.txt", "docs/\u00E4RGER.TXT"}},
        {"Docs/scan 10\u00B5m.txt", {"Docs/scan 10\u00B5m.txt"}, {"Docs/scan 10\u00B5m.txt"}},
        {"Doc.txt", {"Doc.txt"}, {"Doc.txt"}},
    };
    for (const auto folding : {Folding::Ascii, Folding::UpCaseTable}) {
        SCOPED_TRACE(folding == Folding::Ascii ? "ASCII letters folded" : "folded as exFAT's up-case table");
        vmtest::TestScratchFolder root("fat-index");
        const vmtest::FuseFatFolder stick(root.Path(), Numbering::PerEntry, folding);
        if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
        const std::string failures = stick.Inside([&]() -> std::string {
            const std::string folder = stick.Folder();
            for (const char* made : {"Docs", "Docs/Sub", "Docs2"}) {
                if (::mkdir((folder + "/" + made).c_str(), 0755) != 0) return std::string("cannot make ") + made;
            }
            for (const char* file : {"Docs/Sub/a.txt", "Docs/\u00C4rger.txt", "Docs/scan 10\u00B5m.txt", "Doc.txt"})
                std::ofstream(folder + "/" + file) << "x";
            const auto full = [&](const std::string& relative) {
                return relative.empty() ? folder : folder + "/" + relative;
            };
            CVmPathIndex index;
            for (const std::string& path : recorded) index.Insert(full(path));
            std::string found;
            for (const auto& row : rows) {
                const CVmItemPath item(full(row.item));
                std::vector<std::string> expected;
                for (const std::string& name : folding == Folding::Ascii ? row.asciiNames : row.upCaseNames)
                    expected.push_back(full(name));
                std::sort(expected.begin(), expected.end());
                std::vector<std::string> askedOfEach;
                for (const std::string& path : recorded) {
                    if (item.Names(full(path))) askedOfEach.push_back(full(path));
                }
                std::sort(askedOfEach.begin(), askedOfEach.end());
                if (index.Named(item) != expected) found += std::string("'") + row.item + "' found others; ";
                if (askedOfEach != expected) found += std::string("'") + row.item + "' names others; ";
            }
            // The candidates for the records that may hold a path.
            const std::vector<std::string> above = {full("DOCS/Sub/a.txt"), full("Docs"), full("docs/sub/A.TXT")};
            if (index.Above(full("docs/SUB/a.TXT")) != above) found += "other records above; ";
            return found;
        });
        EXPECT_EQ(failures, "");
    }
}
