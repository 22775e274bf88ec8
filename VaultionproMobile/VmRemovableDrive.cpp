#include "VaultionproMobile/VmRemovableDrive.h"

#include "common/IsRemovableDrive.h"
#include "platform/StorageDevice.h"
#include "platform/TextConv.h"
#include "platform/Volume.h"

bool VmIsOnRemovableDrive(const std::string& path)
{
    vmplat::VolumeInfo volume;
    if (!vmplat::GetVolumeInfoForPath(path, volume)) return false;
    // The drive-type query gets "//" for the root, which names it as well.
    const std::wstring wide = vmplat::Utf8ToWide(volume.mountPoint);
    return IsRemovableDrive(wide.c_str(), L'/', &GetDriveTypeW, &QueryStorageDeviceDescriptor);
}
