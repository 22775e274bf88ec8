// Drives and volumes. A "drive" is the mount point that holds a path; its
// facts come from the mount table and from sysfs. The sector size is the
// device's logical block size (never the file system's block size), because
// encrypted files are padded to whole sectors of the device.
#pragma once

#include "platform/WinTypes.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vmplat {

// The sector size assumed when the device does not tell.
constexpr DWORD kDefaultSectorSize = 512;

struct VolumeInfo {
    std::string mountPoint;  // resolved, without a trailing separator except "/"
    std::string fsType;
    std::string source;  // the mounted device or remote share
    unsigned major = 0;
    unsigned minor = 0;
};

// Finds the mount that holds the path. The path need not exist yet: its
// existing part is resolved (symbolic links followed) and the rest is taken
// as written. False (last error set) when the path or the mount table cannot
// be read.
bool GetVolumeInfoForPath(const std::string& path, VolumeInfo& info);

// True when the path, resolved as above, is the mount point of its volume
// (the root of a drive). False for any other path, and (last error set) when
// the path or the mount table cannot be read.
bool IsMountPoint(const std::string& path);

// A file system as a path reaches it: its device number (st_dev), and what
// a file system mounted anew, even as the same device number, does not
// share with it: the mount it is reached through, by the kernel's unique
// mount id where it tells one (Linux 6.8), else by its mount id, which a
// later mount may be given again once this one is gone; and the disk
// sequence number of its block device (Linux 5.15), which every disk, and
// every loop device bound anew, gets afresh. 0 where the kernel tells none.
struct VolumeReached {
    std::uint64_t device = 0;
    std::uint64_t mount = 0;
    std::uint64_t disk = 0;
    auto operator<=>(const VolumeReached&) const = default;
};

enum class VolumeLookUp {
    // The nearest part of the path still there lies on the volume told.
    Reached,
    // The look-up fails as it does on a device pulled or whose driver ended
    // (ENOTCONN, ENODEV, ENXIO, EIO).
    Gone,
    // It fails otherwise (EACCES): it cannot be told.
    Untold,
};

// The volume the nearest part of the path still there lies on, asked of the
// file system's driver rather than of a cache (a FUSE driver's kernel side
// answers from its cache for a while after the driver ended). Links on the
// way are followed.
VolumeLookUp LookUpVolume(const std::string& path, VolumeReached& reached);

// Whether the item at the path itself (a link is not followed), which told
// `device` (st_dev), lies on the volume that LookUpVolume reached at the
// folder holding it. The two numbers agree on most file systems, but an
// overlay whose layers lie on different file systems (mounted without
// xino, as a live session's home is) gives its folders a number of its own
// and its files the numbers of their layers: there the item lies on the
// volume where it is reached through the same mount. True where the two
// numbers agree; otherwise false where the item is not there (or another
// of another number is), and where the kernel tells no mount ids.
bool LiesOnVolume(const std::string& path, std::uint64_t device, const VolumeReached& volume);

// Logical sector size of the device that holds the path: the in-process
// override, else the environment variable VM_SECTOR_SIZE (a power of two
// from 512 to 65536; other values are ignored), else sysfs, else 512.
DWORD GetSectorSizeForPath(const std::string& path);

// The bus a volume's device hangs off, read from its place in sysfs.
enum class StorageBus { Unknown, Usb, FireWire, Sd, Mmc, Ata, Nvme };

// What sysfs tells of the block device behind a volume.
struct VolumeDevice {
    bool removableMedia = false;  // the device's "removable" attribute
    bool optical = false;         // a CD, DVD or Blu-ray drive
    StorageBus bus = StorageBus::Unknown;
};

// The device of the volume that holds the path. False (last error set) when
// the path's volume cannot be found or no block device backs it (remote
// shares, virtual file systems).
bool GetVolumeDevice(const std::string& path, VolumeDevice& device);

// Whether the file system type is a network one (NFS, SMB, ...).
bool IsRemoteFileSystem(std::string_view fsType);

// True when the volume's device is removable storage: sysfs marks the device
// removable, or it hangs off a USB, MMC/SD or FireWire bus. Optical drives,
// remote shares and volumes without a block device are not.
bool IsRemovableVolume(const std::string& path);
// The same test for a device already looked up.
bool IsRemovableDevice(const VolumeDevice& device);

// Forces the sector size for every path; 0 clears the override. Values that
// are not a power of two from 512 to 65536 are refused (false).
bool SetSectorSizeOverride(DWORD bytes);

// Reads sysfs and the mount table from other places (tests run over fixture
// trees); empty strings restore /sys and /proc/self/mountinfo.
void SetSysRootsForTest(const std::string& sysfsRoot, const std::string& mountinfoPath);

}  // namespace vmplat
