// covers a file system that numbers and names its entries as FAT and exFAT
// do: what "Decrypt to" made is still deleted at close, and the program's own
// files are still its own, after every inode number changed; where numbers
// stay, another file or a link put at a recorded name is still not taken for
// the recorded file. A rename that changes only the case of a name renames
// the item, also where every spelling has a number of its own, while another
// item of the name is still refused; a passing name left behind is passed
// over, and an item stuck at its passing name is said to be there.
#include "VaultionproMobile/files/VmCreatedTree.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmProgramFiles.h"
#include "VaultionproMobile/files/VmRenameItem.h"
#include "platform/WinError.h"
#include "tests/support/TestFuseFatFolder.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
        ::mkdir((copy + "/Sub").c_str(), 0755);
        tree.Record(copy + "/Sub");
        for (const std::string& file : {copy + "/x.txt", copy + "/Sub/y.txt"}) {
            std::ofstream(file) << "in clear";
            tree.Record(file);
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
        if (!tree.DeleteCreated()) found += "the copied folder was not deleted; ";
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
        EXPECT_FALSE(tree.DeleteCreated()) << row.name;
        EXPECT_TRUE(ExistsAt(file)) << row.name;
        EXPECT_TRUE(ExistsAt(elsewhere)) << row.name;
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
