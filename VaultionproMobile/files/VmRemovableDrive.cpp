#include "VaultionproMobile/files/VmRemovableDrive.h"

#include "VaultionproMobile/files/VmMountPoint.h"
#include "common/IsRemovableDrive.h"
#include "platform/StorageDevice.h"
#include "platform/TextConv.h"

bool VmIsOnRemovableDrive(const std::string& path)
{
    const std::string mountPoint = VmMountPointOf(path);
    if (mountPoint.empty()) return false;
    // The drive-type query gets "//" for the root, which names it as well.
    const std::wstring wide = vmplat::Utf8ToWide(mountPoint);
    return IsRemovableDrive(wide.c_str(), L'/', &GetDriveTypeW, &QueryStorageDeviceDescriptor);
}
