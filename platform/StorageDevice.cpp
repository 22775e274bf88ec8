/*
 * Answers Windows' drive-type and storage-descriptor queries from the volume helpers' mount-table
 * and sysfs facts. Each call converts the wide path to UTF-8 and checks with stat that it exists.
 * It then asks for the holding mount or its backing block device and maps the answer to Windows
 * constants.
 */
#include "platform/StorageDevice.h"

#include "platform/TextConv.h"
#include "platform/Volume.h"
#include "platform/WinError.h"

#include <sys/stat.h>
#include <cerrno>
#include <string>

namespace {

// Maps the Linux bus to its Windows value. ATA ports report BusTypeSata, and Unknown falls through
// to BusTypeUnknown.
STORAGE_BUS_TYPE WindowsBus(vmplat::StorageBus bus)
{
    switch (bus) {
    case vmplat::StorageBus::Usb: return BusTypeUsb;
    case vmplat::StorageBus::FireWire: return BusType1394;
    case vmplat::StorageBus::Sd: return BusTypeSd;
    case vmplat::StorageBus::Mmc: return BusTypeMmc;
    case vmplat::StorageBus::Ata: return BusTypeSata;
    case vmplat::StorageBus::Nvme: return BusTypeNvme;
    case vmplat::StorageBus::Unknown: break;
    }
    return BusTypeUnknown;
}

}  // namespace

UINT GetDriveTypeW(const wchar_t* rootPath)
{
    if (rootPath == nullptr) return DRIVE_NO_ROOT_DIR;
    const std::string path = vmplat::WideToUtf8(rootPath);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return DRIVE_NO_ROOT_DIR;

    vmplat::VolumeInfo volume;
    if (!vmplat::GetVolumeInfoForPath(path, volume)) return DRIVE_NO_ROOT_DIR;
    // Remote file systems are told before the device lookup, because a network share has no block
    // device to ask.
    if (vmplat::IsRemoteFileSystem(volume.fsType)) return DRIVE_REMOTE;
    vmplat::VolumeDevice device;
    if (vmplat::GetVolumeDevice(path, device) && device.optical) return DRIVE_CDROM;
    return DRIVE_FIXED;
}

BOOL QueryStorageDeviceDescriptor(const wchar_t* path, STORAGE_DEVICE_DESCRIPTOR* descriptor)
{
    if (path == nullptr || descriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string narrow = vmplat::WideToUtf8(path);
    struct stat st {};
    if (narrow.empty() || ::stat(narrow.c_str(), &st) != 0) {
        vmplat::SetLastErrorFromErrno(narrow.empty() ? ENOENT : errno);
        return FALSE;
    }
    vmplat::VolumeDevice device;
    if (!vmplat::GetVolumeDevice(narrow, device)) return FALSE;
    descriptor->RemovableMedia = device.removableMedia ? 1 : 0;
    descriptor->BusType = WindowsBus(device.bus);
    return TRUE;
}
