#include "platform/Volume.h"

#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestSysfsRoots.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using vmtest::ScopedEnv;

// The fixture roots, and a link to a mount point: a path through the link
// belongs to the mount of the folder it resolves to.
class VolumeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_symlink("media/card", fs::path(m_roots.Root()) / "alias");
        vmplat::SetSectorSizeOverride(0);
    }

    void TearDown() override { vmplat::SetSectorSizeOverride(0); }

    std::string Under(const std::string& relative) const { return m_roots.Under(relative); }

    vmtest::TestSysfsRoots m_roots;
};

struct VolumeCase {
    const char* path;        // under the scratch root ("/" alone: the real root)
    const char* mountPoint;  // under the scratch root, or "/"
    const char* fsType;
    const char* source;
    unsigned major;
    unsigned minor;
    DWORD sectorSize;
    bool removable;
    bool hasDevice;  // a block device in sysfs backs the volume
    vmplat::StorageBus bus;
};

using Bus = vmplat::StorageBus;

const VolumeCase kVolumeCases[] = {
    // Internal disk, partition: the parent device's queue.
    {"/home/user/doc.txt", "/", "ext4", "/dev/sda2", 8, 2, 512, false, true, Bus::Ata},
    {"/", "/", "ext4", "/dev/sda2", 8, 2, 512, false, true, Bus::Ata},
    {"/boot/efi/EFI/boot", "/boot/efi", "vfat", "/dev/sda1", 8, 1, 512, false, true, Bus::Ata},
    // A 4K-sector disk, and its mount point itself.
    {"/data/archive/file.vmx", "/data", "xfs", "/dev/nvme0n1p3", 259, 3, 4096, false, true, Bus::Nvme},
    {"/data", "/data", "xfs", "/dev/nvme0n1p3", 259, 3, 4096, false, true, Bus::Nvme},
    {"/data/", "/data", "xfs", "/dev/nvme0n1p3", 259, 3, 4096, false, true, Bus::Nvme},
    // A mount point that is only a textual prefix does not hold the path.
    {"/database/x", "/", "ext4", "/dev/sda2", 8, 2, 512, false, true, Bus::Ata},
    // Escaped backslash in a bind mount's point.
    {"/data/sub\\dir/f", "/data/sub\\dir", "xfs", "/dev/nvme0n1p3", 259, 3, 4096, false, true, Bus::Nvme},
    // Escaped space; the later of two mounts on one point hides the first.
    {"/media/usb stick/doc.txt", "/media/usb stick", "ext4", "/dev/sdb2", 8, 18, 4096, true, true, Bus::Usb},
    {"/media/card/DCIM/1.jpg", "/media/card", "exfat", "/dev/mmcblk0p1", 179, 1, 512, true, true, Bus::Sd},
    {"/alias/DCIM/1.jpg", "/media/card", "exfat", "/dev/mmcblk0p1", 179, 1, 512, true, true, Bus::Sd},
    {"/media/usb stick/../card/x", "/media/card", "exfat", "/dev/mmcblk0p1", 179, 1, 512, true, true, Bus::Sd},
    {"/media/fw/x", "/media/fw", "hfsplus", "/dev/sdc1", 8, 33, 512, true, true, Bus::FireWire},
    // sysfs says removable, whole disk without partitions.
    {"/media/reader/x", "/media/reader", "vfat", "/dev/sdd", 8, 48, 512, true, true, Bus::Ata},
    // An optical disc is a CD drive, not removable storage.
    {"/media/cdrom/x", "/media/cdrom", "iso9660", "/dev/sr0", 11, 0, 2048, false, true, Bus::Ata},
    // No block device behind a remote share.
    {"/mnt/nfs/x", "/mnt/nfs", "nfs4", "server:/export dir", 0, 45, 512, false, false, Bus::Unknown},
    // A size that is no power of two, and a missing queue folder.
    {"/srv/vault/x", "/srv/vault", "ext4", "/dev/mapper/vault", 253, 0, 512, false, true, Bus::Unknown},
    {"/srv/image/x", "/srv/image", "squashfs", "/dev/loop0", 7, 0, 512, false, true, Bus::Unknown},
};

class VolumeTableTest : public VolumeFixture, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeTableTest, FindsMountSectorSizeAndRemovability)
{
    const VolumeCase& c = GetParam();
    ScopedEnv noEnv("VM_SECTOR_SIZE", nullptr);
    const std::string path = Under(c.path);

    vmplat::VolumeInfo info;
    ASSERT_TRUE(vmplat::GetVolumeInfoForPath(path, info)) << path;
    EXPECT_EQ(info.mountPoint, Under(c.mountPoint));
    EXPECT_EQ(info.fsType, c.fsType);
    EXPECT_EQ(info.source, c.source);
    EXPECT_EQ(info.major, c.major);
    EXPECT_EQ(info.minor, c.minor);
    EXPECT_EQ(vmplat::GetSectorSizeForPath(path), c.sectorSize);
    EXPECT_EQ(vmplat::IsRemovableVolume(path), c.removable);

    vmplat::VolumeDevice device;
    ASSERT_EQ(vmplat::GetVolumeDevice(path, device), c.hasDevice) << path;
    if (c.hasDevice) {
        EXPECT_EQ(device.bus, c.bus);
        EXPECT_EQ(device.optical, c.major == 11);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixture, VolumeTableTest, ::testing::ValuesIn(kVolumeCases));

TEST_F(VolumeFixture, UnreadableMountTableOrEmptyPathFindsNothing)
{
    ScopedEnv noEnv("VM_SECTOR_SIZE", nullptr);
    vmplat::VolumeInfo info;
    EXPECT_FALSE(vmplat::GetVolumeInfoForPath("", info));

    vmplat::SetSysRootsForTest((vmtest::TestSysfsRoots::Fixture() / "sys").string(),
                               m_roots.Root() + "/no-such-mountinfo");
    const std::string path = Under("/data/x");
    EXPECT_FALSE(vmplat::GetVolumeInfoForPath(path, info));
    EXPECT_EQ(vmplat::GetSectorSizeForPath(path), vmplat::kDefaultSectorSize);
    EXPECT_FALSE(vmplat::IsRemovableVolume(path));
}

TEST_F(VolumeFixture, EnvironmentForcesSectorSizeForEveryPath)
{
    const std::string small = Under("/home/x");  // 512 in the fixture
    const std::string large = Under("/data/x");  // 4096 in the fixture
    {
        ScopedEnv env("VM_SECTOR_SIZE", "4096");
        EXPECT_EQ(vmplat::GetSectorSizeForPath(small), 4096u);
        EXPECT_EQ(vmplat::GetSectorSizeForPath(large), 4096u);
    }
    {
        ScopedEnv env("VM_SECTOR_SIZE", "512");
        EXPECT_EQ(vmplat::GetSectorSizeForPath(large), 512u);
    }
    {
        ScopedEnv env("VM_SECTOR_SIZE", "65536");
        EXPECT_EQ(vmplat::GetSectorSizeForPath(small), 65536u);
    }
    for (const char* invalid : {"", "1000", "256", "131072", "4k", "-512", " 4096", "0"}) {
        ScopedEnv env("VM_SECTOR_SIZE", invalid);
        EXPECT_EQ(vmplat::GetSectorSizeForPath(small), 512u) << '"' << invalid << '"';
        EXPECT_EQ(vmplat::GetSectorSizeForPath(large), 4096u) << '"' << invalid << '"';
    }
}

TEST_F(VolumeFixture, InProcessOverrideWinsOverEnvironmentUntilCleared)
{
    ScopedEnv env("VM_SECTOR_SIZE", "4096");
    const std::string path = Under("/home/x");

    EXPECT_TRUE(vmplat::SetSectorSizeOverride(2048));
    EXPECT_EQ(vmplat::GetSectorSizeForPath(path), 2048u);
    EXPECT_FALSE(vmplat::SetSectorSizeOverride(1000));
    EXPECT_FALSE(vmplat::SetSectorSizeOverride(131072));
    EXPECT_EQ(vmplat::GetSectorSizeForPath(path), 2048u);

    EXPECT_TRUE(vmplat::SetSectorSizeOverride(0));
    EXPECT_EQ(vmplat::GetSectorSizeForPath(path), 4096u);
}

TEST(VolumeSystemTest, RealMountTableHoldsAScratchFile)
{
    vmplat::SetSysRootsForTest("", "");
    ScopedEnv noEnv("VM_SECTOR_SIZE", nullptr);
    const std::string path = (fs::canonical(fs::temp_directory_path()) / "vmvolume-not-created.bin").string();

    vmplat::VolumeInfo info;
    ASSERT_TRUE(vmplat::GetVolumeInfoForPath(path, info));
    ASSERT_FALSE(info.mountPoint.empty());
    EXPECT_TRUE(info.mountPoint == "/" || path.rfind(info.mountPoint + "/", 0) == 0) << info.mountPoint;
    EXPECT_FALSE(info.fsType.empty());

    const DWORD sector = vmplat::GetSectorSizeForPath(path);
    EXPECT_GE(sector, 512u);
    EXPECT_LE(sector, 65536u);
    EXPECT_EQ(sector & (sector - 1), 0u);
}

}  // namespace
