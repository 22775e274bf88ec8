/*
 * Lists the drives the address box offers: the root first, then each mount point in the mount
 * table that is an absolute path, is a folder and is a real volume. Repeated points are dropped.
 * The kind of each drive comes from the platform's volume and device look-ups. The table read is a
 * global that tests can redirect.
 */
#include "VaultionproMobile/desktop/VmDrives.h"

#include "platform/Volume.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

const char kSystemMountTable[] = "/proc/self/mountinfo";
std::string g_mountTable = kSystemMountTable;

// The mount point field (the fifth) of a mount table line, whose space, tab,
// newline and backslash are written as \ooo.
std::string MountPointOf(const std::string& line)
{
    std::istringstream fields(line);
    std::string field;
    // In /proc/self/mountinfo the fifth whitespace-separated field is the mount point.
    for (int i = 0; i < 5; ++i) {
        if (!(fields >> field)) return std::string();
    }
    std::string point;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Decodes a backslash followed by three octal digits; find_first_not_of gives npos, or an
        // index past i + 3, when all three are digits. Example: "/media/my\040disk" becomes
        // "/media/my disk".
        if (field[i] == '\\' && i + 3 < field.size() && field.find_first_not_of("01234567", i + 1) >= i + 4) {
            point.push_back(
                static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        point.push_back(field[i]);
    }
    return point;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// False for a mount that is no real volume.
bool KindOf(const std::string& point, VmDriveKind& kind)
{
    vmplat::VolumeInfo volume;
    // A point whose volume reports another mount point belongs to a different mount, so it is left
    // out.
    if (!vmplat::GetVolumeInfoForPath(point, volume) || volume.mountPoint != point) return false;
    // Checked before the device look-up, so a network share needs no block device.
    if (vmplat::IsRemoteFileSystem(volume.fsType)) {
        kind = VmDriveKind::Remote;
        return true;
    }
    vmplat::VolumeDevice device;
    // Without a device look-up the mount is treated as no real volume and left out.
    if (!vmplat::GetVolumeDevice(point, device)) return false;
    if (device.optical) {
        kind = VmDriveKind::Optical;
    } else {
        kind = vmplat::IsRemovableDevice(device) ? VmDriveKind::Removable : VmDriveKind::Fixed;
    }
    return true;
}

}  // namespace

void VmSetMountTableForTest(const std::string& path) { g_mountTable = path.empty() ? kSystemMountTable : path; }

std::vector<VmDrive> VmListDrives()
{
    std::vector<VmDrive> drives;
    VmDrive root{"/", VmDriveKind::Fixed};
    // KindOf's result is ignored here: the root is always listed, as Fixed when its look-up fails.
    KindOf("/", root.kind);
    drives.push_back(root);
    std::ifstream table(g_mountTable);
    std::string line;
    while (std::getline(table, line)) {
        const std::string point = MountPointOf(line);
        if (point.empty() || point.front() != '/') continue;
        // A point already listed, the root included, is skipped, so it keeps the place of its
        // first appearance.
        if (std::any_of(drives.begin(), drives.end(), [&](const VmDrive& known) { return known.root == point; }))
            continue;
        VmDrive drive{point, VmDriveKind::Fixed};
        // stat follows links, and IsFolder drops a file mounted over a file; KindOf then drops
        // what is no real volume.
        if (IsFolder(point) && KindOf(point, drive.kind)) drives.push_back(drive);
    }
    return drives;
}
