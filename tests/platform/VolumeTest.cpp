#include "platform/Volume.h"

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

const fs::path kFixture = fs::path(VM_TEST_DATA_DIR) / "sysfs";

// Escapes a path the way the mount table does.
std::string EscapeMountField(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case ' ': out += "\\040"; break;
        case '\t': out += "\\011"; break;
        case '\n': out += "\\012"; break;
        case '\\': out += "\\134"; break;
        default: out += c;
        }
    }
    return out;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Points the volume lookups at the fixture sysfs tree and at a mount table
// whose mount points lie in a scratch folder, so path resolution never
// depends on the machine's own folders.
class VolumeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vmvolume-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = fs::canonical(pattern).string();

        // A real folder and a link to it: a path through the link belongs
        // to the mount of the folder it resolves to.
        fs::create_directories(fs::path(m_root) / "media" / "card");
        fs::create_symlink("media/card", fs::path(m_root) / "alias");

        std::ifstream in(kFixture / "mountinfo.in");
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        std::string table = text.str();
        const std::string escapedRoot = EscapeMountField(m_root);
        for (std::size_t at = table.find("@ROOT@"); at != std::string::npos; at = table.find("@ROOT@", at))
            table.replace(at, 6, escapedRoot);
        m_mountinfo = (fs::path(m_root) / "mountinfo").string();
        std::ofstream(m_mountinfo) << table;

        vmplat::SetSysRootsForTest((kFixture / "sys").string(), m_mountinfo);
        vmplat::SetSectorSizeOverride(0);
    }

    void TearDown() override
    {
        vmplat::SetSysRootsForTest("", "");
        vmplat::SetSectorSizeOverride(0);
        std::error_code ec;
        if (!m_root.empty()) fs::remove_all(m_root, ec);
    }

    std::string Under(const std::string& relative) const { return relative == "/" ? "/" : m_root + relative; }

    std::string m_root;
    std::string m_mountinfo;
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
};

const VolumeCase kVolumeCases[] = {
    // Internal disk, partition: the parent device's queue.
    {"/home/user/doc.txt", "/", "ext4", "/dev/sda2", 8, 2, 512, false},
    {"/", "/", "ext4", "/dev/sda2", 8, 2, 512, false},
    {"/boot/efi/EFI/boot", "/boot/efi", "vfat", "/dev/sda1", 8, 1, 512, false},
    // A 4K-sector disk, and its mount point itself.
    {"/data/archive/file.vmx", "/data", "xfs", "/dev/nvme0n1p3", 259, 3, 4096, false},
    {"/data", "/data", "xfs", "/dev/nvme0n1p3", 259, 3, 4096, false},
    {"/data/", "/data", "xfs", "/dev/nvme0n1p3", 259, 3, 4096, false},
    // A mount point that is only a textual prefix does not hold the path.
    {"/database/x", "/", "ext4", "/dev/sda2", 8, 2, 512, false},
    // Escaped backslash in a bind mount's point.
    {"/data/sub\\dir/f", "/data/sub\\dir", "xfs", "/dev/nvme0n1p3", 259, 3, 4096, false},
    // Escaped space; the later of two mounts on one point hides the first.
    {"/media/usb stick/doc.txt", "/media/usb stick", "ext4", "/dev/sdb2", 8, 18, 4096, true},
    {"/media/card/DCIM/1.jpg", "/media/card", "exfat", "/dev/mmcblk0p1", 179, 1, 512, true},
    {"/alias/DCIM/1.jpg", "/media/card", "exfat", "/dev/mmcblk0p1", 179, 1, 512, true},
    {"/media/usb stick/../card/x", "/media/card", "exfat", "/dev/mmcblk0p1", 179, 1, 512, true},
    {"/media/fw/x", "/media/fw", "hfsplus", "/dev/sdc1", 8, 33, 512, true},
    // sysfs says removable, whole disk without partitions.
    {"/media/reader/x", "/media/reader", "vfat", "/dev/sdd", 8, 48, 512, true},
    // An optical disc is a CD drive, not removable storage.
    {"/media/cdrom/x", "/media/cdrom", "iso9660", "/dev/sr0", 11, 0, 2048, false},
    // No block device behind a remote share.
    {"/mnt/nfs/x", "/mnt/nfs", "nfs4", "server:/export dir", 0, 45, 512, false},
    // A size that is no power of two, and a missing queue folder.
    {"/srv/vault/x", "/srv/vault", "ext4", "/dev/mapper/vault", 253, 0, 512, false},
    {"/srv/image/x", "/srv/image", "squashfs", "/dev/loop0", 7, 0, 512, false},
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
}

INSTANTIATE_TEST_SUITE_P(Fixture, VolumeTableTest, ::testing::ValuesIn(kVolumeCases));

TEST_F(VolumeFixture, UnreadableMountTableOrEmptyPathFindsNothing)
{
    ScopedEnv noEnv("VM_SECTOR_SIZE", nullptr);
    vmplat::VolumeInfo info;
    EXPECT_FALSE(vmplat::GetVolumeInfoForPath("", info));

    vmplat::SetSysRootsForTest((kFixture / "sys").string(), m_root + "/no-such-mountinfo");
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
