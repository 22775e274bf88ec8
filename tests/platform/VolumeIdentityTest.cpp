// covers the identity a mounted file system carries, as udev recorded it for
// its block device or as its superblock tells, and the mount and disk a path
// reaches a file system through, which a file system mounted anew does not
// share, even as the same device; an item on an overlay whose layers lie on
// different file systems lies on the volume its folder reaches, whatever
// device number it tells, and the overlay's folders take new numbers.
#include "platform/BlockDevice.h"
#include "platform/FileNumbers.h"
#include "platform/VolumeIdentity.h"
#include "tests/support/TestFuseFatFolder.h"
#include "tests/support/TestLoopExt4Folder.h"
#include "tests/support/TestOverlayFolder.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUuid = "0b5c7e2a-41d3-4f6e-9a8b-5c2d1e0f3a47";

// The volume that holds the path, as the mount table tells it.
vmplat::VolumeInfo VolumeOf(const std::string& path)
{
    vmplat::VolumeInfo volume;
    EXPECT_TRUE(vmplat::GetVolumeInfoForPath(path, volume)) << path;
    return volume;
}

TEST(VolumeIdentityTest, AVolumeIsKnownByTheIdentityItsFileSystemCarries)
{
    const vmtest::TestScratchFolder scratch("vmidentity");
    const std::string stick = scratch / "stick";
    ASSERT_EQ(::mkdir(stick.c_str(), 0755), 0);
    const vmtest::LoopFileSystemLayout pinned{
        "mkfs.ext4", {"-I", "128", "-U", kUuid}, "ext4 with a UUID of the test's"};
    const vmtest::LoopExt4Folder ext4(scratch / "ext4.img", stick, pinned);
    if (!ext4.Ready()) GTEST_SKIP() << ext4.Reason();
    const vmtest::LoopExt4Folder::ThreadInside inside(ext4);
    ASSERT_TRUE(inside.Entered());
    const vmplat::VolumeInfo volume = VolumeOf(stick + "/not made yet.txt");
    ASSERT_EQ(volume.mountPoint, stick);

    // Read of the superblock, the device read by root.
    EXPECT_EQ(vmplat::ReadVolumeIdentity(volume), std::string("ext4 ") + kUuid);

    // What udev recorded is taken first: an ordinary user may not read the
    // device. A record without the UUID leaves it to the superblock.
    // On the stick: exFAT, where the temporary folder may lie, takes no ":"
    // in a name.
    const std::string udev = stick + "/udev";
    ASSERT_EQ(::mkdir(udev.c_str(), 0755), 0);
    const std::string record = udev + "/b" + std::to_string(volume.major) + ":" + std::to_string(volume.minor);
    const struct {
        const char* name;
        const char* lines;
        std::string identity;
    } records[] = {
        {"udev's record", "S:disk/by-uuid/x\nE:ID_FS_UUID=1234-ABCD\nE:ID_FS_TYPE=vfat\nE:ID_FS_USAGE=filesystem\n",
         "vfat 1234-ABCD"},
        {"a record without the UUID", "E:ID_FS_TYPE=ext4\nE:ID_FS_UUID=\n", std::string("ext4 ") + kUuid},
    };
    vmplat::SetUdevDataFolderForTest(udev);
    for (const auto& row : records) {
        SCOPED_TRACE(row.name);
        std::ofstream(record) << row.lines;
        EXPECT_EQ(vmplat::ReadVolumeIdentity(volume), row.identity);
    }
    vmplat::SetUdevDataFolderForTest("");

    // A volume of an anonymous device is read of the block device the kernel
    // mounted as its source; a FUSE file system's source is whatever its
    // mounter named, this stick's device as well as any.
    const struct {
        const char* name;
        const char* fsType;
        std::string identity;
    } anonymous[] = {
        {"a file system that numbers its devices anew", "btrfs", std::string("ext4 ") + kUuid},
        {"a FUSE file system naming the stick as its source", "fuse.impostor", ""},
        {"a FUSE file system of no subtype", "fuse", ""},
    };
    for (const auto& row : anonymous) {
        SCOPED_TRACE(row.name);
        vmplat::VolumeInfo named = volume;
        named.fsType = row.fsType;
        named.major = 0;
        named.minor = 99;
        EXPECT_EQ(vmplat::ReadVolumeIdentity(named), row.identity);
    }

    // No block device backs a tmpfs, nor a FUSE file system of a driver's own.
    const std::string memory = scratch / "memory";
    ASSERT_EQ(::mkdir(memory.c_str(), 0755), 0);
    ASSERT_EQ(::mount("tmpfs", memory.c_str(), "tmpfs", 0, "size=1m"), 0);
    EXPECT_EQ(vmplat::ReadVolumeIdentity(VolumeOf(memory)), "");
    ASSERT_EQ(::umount(memory.c_str()), 0);
}

TEST(VolumeIdentityTest, AFuseFileSystemOfItsDriversOwnTellsNone)
{
    const vmtest::TestScratchFolder scratch("vmidentity");
    const std::string stick = scratch / "stick";
    ASSERT_EQ(::mkdir(stick.c_str(), 0755), 0);
    vmtest::FuseFatFolder fat(stick);
    if (!fat.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    const vmtest::FuseFatFolder::ThreadInside inside(fat);
    ASSERT_TRUE(inside.Entered());
    const vmplat::VolumeInfo volume = VolumeOf(stick);
    ASSERT_EQ(volume.mountPoint, stick);
    EXPECT_FALSE(vmplat::BackingBlockDevice(volume));
    EXPECT_EQ(vmplat::ReadVolumeIdentity(volume), "");
}

// The same file system mounted again on the same folder is reached as the
// same device through another mount; where the kernel gives mount ids out
// again (before Linux 6.8), the new mount may carry the old one's.
TEST(VolumeIdentityTest, AFileSystemMountedAnewIsReachedThroughAnotherMount)
{
    const vmtest::TestScratchFolder scratch("vmidentity");
    const std::string stick = scratch / "stick";
    const std::string place = scratch / "place";
    for (const std::string& folder : {stick, place}) ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const vmtest::LoopExt4Folder ext4(scratch / "ext4.img", stick);
    if (!ext4.Ready()) GTEST_SKIP() << ext4.Reason();
    const vmtest::LoopExt4Folder::ThreadInside inside(ext4);
    ASSERT_TRUE(inside.Entered());
    ASSERT_EQ(::mkdir((stick + "/Docs").c_str(), 0755), 0);

    vmplat::VolumeReached first;
    vmplat::VolumeReached second;
    ASSERT_EQ(::mount((stick + "/Docs").c_str(), place.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(vmplat::LookUpVolume(place + "/not made yet/deeper", first), vmplat::VolumeLookUp::Reached);
    ASSERT_EQ(::umount(place.c_str()), 0);
    ASSERT_EQ(::mount((stick + "/Docs").c_str(), place.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(vmplat::LookUpVolume(place, second), vmplat::VolumeLookUp::Reached);
    ASSERT_EQ(::umount(place.c_str()), 0);

    struct stat folder {};
    ASSERT_EQ(::stat(stick.c_str(), &folder), 0);
    EXPECT_EQ(first.device, folder.st_dev);
    EXPECT_EQ(second.device, folder.st_dev);
    EXPECT_NE(first.mount, 0u);
    struct statx told {};
    constexpr unsigned kUniqueMountId = 0x4000U;
    ASSERT_EQ(::statx(AT_FDCWD, stick.c_str(), 0, kUniqueMountId, &told), 0);
    if ((told.stx_mask & kUniqueMountId) != 0) {
        EXPECT_NE(first.mount, second.mount);
    }

    // The folder beneath an empty mount folder is another volume's.
    vmplat::VolumeReached beneath;
    ASSERT_EQ(vmplat::LookUpVolume(place, beneath), vmplat::VolumeLookUp::Reached);
    EXPECT_NE(beneath.device, folder.st_dev);

    // Detached and mounted again from the very loop device, bound anew: the
    // same device number, another disk where the kernel numbers disks.
    vmplat::VolumeReached before;
    vmplat::VolumeReached after;
    ASSERT_EQ(vmplat::LookUpVolume(stick, before), vmplat::VolumeLookUp::Reached);
    ASSERT_EQ(::umount2(stick.c_str(), MNT_DETACH), 0);
    ASSERT_EQ(ext4.MountAgain(folder.st_dev, vmtest::LoopNumber::Same), "");
    ASSERT_EQ(vmplat::LookUpVolume(stick, after), vmplat::VolumeLookUp::Reached);
    EXPECT_EQ(after.device, before.device);
    if (before.disk != 0) {
        EXPECT_NE(after.disk, before.disk);
    }
    EXPECT_NE(after, before);
}

// An overlay whose layers lie on different file systems tells its folders'
// device number and another for each layer's files: each file lies on the
// volume the folder holding it reaches, through the same mount, but a file
// of another file system mounted at its path does not, and neither does an
// item not there. The overlay hands out its folders' numbers anew; the disk
// beneath it does not.
TEST(VolumeIdentityTest, AnOverlaysFilesLieOnTheVolumeTheirFoldersReach)
{
    const vmtest::ScratchOverlay home("vmidentity");
    const vmtest::OverlayFolder& overlay = home.Overlay();
    if (!overlay.Ready()) GTEST_SKIP() << overlay.Reason();
    const std::string elsewhere = home.Scratch() / "elsewhere.txt";
    std::ofstream(elsewhere) << "another file system's";
    EXPECT_EQ(overlay.Inside([&] {
        ::mkdir(overlay.Path("New").c_str(), 0755);
        std::ofstream(overlay.Path("New/new.txt")) << "written there";
        std::ofstream(overlay.Path("New/mounted.txt")) << "beneath a mount";
        if (::mount(elsewhere.c_str(), overlay.Path("New/mounted.txt").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("no file mounted on a file");
        const struct {
            const char* name;
            std::string path;
            std::string folder;
            bool lies;
        } rows[] = {
            {"a file written there", overlay.Path("New/new.txt"), overlay.Path("New"), true},
            {"a file of the lower layer", overlay.Path("Old/old.txt"), overlay.Path("Old"), true},
            {"a folder", overlay.Path("New"), overlay.Folder(), true},
            {"a file of another file system mounted there", overlay.Path("New/mounted.txt"), overlay.Path("New"),
             false},
        };
        std::string failures;
        std::vector<dev_t> devices;
        for (const auto& row : rows) {
            struct stat item {};
            vmplat::VolumeReached folder;
            if (::lstat(row.path.c_str(), &item) != 0 ||
                vmplat::LookUpVolume(row.folder, folder) != vmplat::VolumeLookUp::Reached) {
                failures += std::string(row.name) + ": not there\n";
                continue;
            }
            devices.push_back(item.st_dev);
            if (vmplat::LiesOnVolume(row.path, item.st_dev, folder) != row.lies)
                failures += std::string(row.name) + (row.lies ? ": not" : ": also") + " on its folder's volume\n";
        }
        // What the overlay tells: files of other numbers than their folders.
        if (devices.size() == 4 && (devices[0] == devices[2] || devices[1] == devices[2] || devices[0] == devices[1]))
            failures += "the overlay tells one number for its folders and files\n";
        vmplat::VolumeReached folder;
        if (vmplat::LookUpVolume(overlay.Path("New"), folder) == vmplat::VolumeLookUp::Reached) {
            if (vmplat::LiesOnVolume(overlay.Path("New/gone.txt"), devices.front(), folder))
                failures += "an item not there lies on the volume\n";
        }
        if (!vmplat::RenumbersFolders(overlay.Path("New"))) failures += "the overlay's folders keep their numbers\n";
        if (vmplat::RenumbersFolders(overlay.Lower())) failures += "the disk's folders take new numbers\n";
        return failures;
    }),
              "");
}

}  // namespace
