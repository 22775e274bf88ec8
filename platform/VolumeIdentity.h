// Which file system a volume holds, told by the identity the file system
// carries rather than by the device number or the folder it is reached at: a
// stick plugged in again comes back as another block device, perhaps at
// another folder, while another stick may come as the very device number,
// or at the very folder, that the first one had. udisks and /etc/fstab
// ("UUID=") know a volume this way.
#pragma once

#include "platform/Volume.h"

#include <cstdint>
#include <string>

namespace vmplat {

// The file system's type and the identity it carries, its UUID or the
// volume serial number of FAT, exFAT and NTFS ("ext4 5b1c...", "exfat
// 7FA7-C428"): as udev recorded it for the volume's block device, else as
// the device's own superblock tells it (libblkid) where the device may be
// read. Empty where neither tells: no block device backs the volume (tmpfs,
// a FUSE file system of its own, a network share), the device is gone, or an
// ordinary user meets a device that udev did not record.
std::string ReadVolumeIdentity(const VolumeInfo& volume);
// The same for the file system on `device` (st_dev) as the path reaches it:
// read of the mount that holds the path where that is the device's, and
// nothing otherwise. `mountPoint`, where given, receives that mount's
// folder.
std::string ReadVolumeIdentity(const std::string& path, std::uint64_t device, std::string* mountPoint = nullptr);

}  // namespace vmplat
