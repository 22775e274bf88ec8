// The block device behind a mounted volume, and what can be learnt of it
// without the file system's driver: what udev recorded of it when it came,
// which every desktop keeps readable to all, and the device itself, where
// the user may read it.
#pragma once

#include "platform/FileDescriptor.h"
#include "platform/Volume.h"

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

namespace vmplat {

// The block device that backs the volume: the mounted device itself where a
// driver of the kernel's mounts one, as the FUSE drivers that mount a block
// device ("fuseblk") have it too, else the block device the kernel mounted
// as the volume's source (a file system that numbers its devices anew, such
// as btrfs). Nothing for a volume that no block device backs (tmpfs, a
// network share), nor for a FUSE file system of its own, whose source is
// whatever its mounter named.
std::optional<dev_t> BackingBlockDevice(const VolumeInfo& volume);

// What udev recorded of the block device, by name ("ID_FS_TYPE" -> "exfat");
// empty where it recorded nothing (no udev runs, or the device is gone).
std::map<std::string, std::string> UdevProperties(dev_t device);

// The block device at the path, opened for reading without waiting (a FIFO
// put at the name never blocks) and kept only when it is the device
// `number`; invalid otherwise.
UniqueFd OpenBlockDevice(const std::string& path, dev_t number);

// Reads udev's records from the folder (tests); empty restores
// /run/udev/data.
void SetUdevDataFolderForTest(const std::string& folder);

}  // namespace vmplat
