// The computer's drives as the address box lists them: the file system's
// root and the mount points of real volumes, that is of a block device or a
// network share. Pseudo file systems (proc, sysfs, tmpfs, ...) and files
// mounted over files are left out, and a point mounted twice is listed once.
// The mount points come from the mount table, their facts from the
// platform's volume look-ups.
#pragma once

#include <string>
#include <vector>

enum class VmDriveKind { Fixed, Removable, Optical, Remote };

struct VmDrive {
    std::string root;
    VmDriveKind kind = VmDriveKind::Fixed;
};

// In the mount table's order, the root first.
std::vector<VmDrive> VmListDrives();

// Reads another mount table (the one the platform's test roots point at);
// empty restores /proc/self/mountinfo.
void VmSetMountTableForTest(const std::string& path);
