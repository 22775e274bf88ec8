// covers the list of mapped files: each file's device is the one stat gives
// for it, which on file systems with devices of their own per subvolume
// (btrfs) is not the device the list names; a file no longer at its path
// keeps the list's.
#include "platform/MappedFiles.h"

#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>

TEST(MappedFiles, AFilesDeviceIsTheOneStatGivesWhileTheFileIsAtItsPath)
{
    vmtest::TestScratchFolder root("mapped-files");
    const std::string loaded = root / "plugin.so";
    const std::string replaced = root / "replaced.so";
    std::ofstream(loaded) << "loaded";
    std::ofstream(replaced) << "replaced";
    struct stat info {};
    ASSERT_EQ(::stat(loaded.c_str(), &info), 0);
    // The subvolume's file system device, as the list gives it: another one.
    const unsigned listMajor = 0;
    const unsigned listMinor = 0x7ff;
    ASSERT_NE(info.st_dev, makedev(listMajor, listMinor));
    char maps[512];
    std::snprintf(maps, sizeof maps,
                  "7f0000000000-7f0000001000 r--p 00000000 %02x:%02x %llu %s\n"
                  "7f0000001000-7f0000002000 r--p 00000000 %02x:%02x %llu %s\n",
                  listMajor, listMinor, static_cast<unsigned long long>(info.st_ino), loaded.c_str(), listMajor,
                  listMinor, static_cast<unsigned long long>(info.st_ino) + 1000000, replaced.c_str());
    std::ofstream(root / "maps") << maps;

    const std::vector<vmplat::MappedFile> files = vmplat::ReadMappedFiles(root / "maps");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, loaded);
    EXPECT_EQ(files[0].device, info.st_dev);
    EXPECT_EQ(files[0].inode, info.st_ino);
    // Another file at the path now: the list's device stays.
    EXPECT_EQ(files[1].device, makedev(listMajor, listMinor));
}
