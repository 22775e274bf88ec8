/*
 * Returns the mount point of the volume the platform finds for the path, or empty.
 */
#include "VaultionproMobile/files/VmMountPoint.h"

#include "platform/Volume.h"

std::string VmMountPointOf(const std::string& path)
{
    vmplat::VolumeInfo volume;
    return vmplat::GetVolumeInfoForPath(path, volume) ? volume.mountPoint : std::string();
}
