/*
 * Asks the cheap drive-type query first and opens the device only when that answer does not settle
 * it, as with a fixed disk that sits on a USB bus.
 */
#include "common/IsRemovableDrive.h"

#include <string>

bool IsRemovableDrive(const wchar_t* path, wchar_t separator, const PvDriveTypeQuery& getDriveType,
                      const PvStorageDeviceQuery& queryDevice)
{
    if (path == nullptr) return false;
    // For example, the path "E:" with the separator '\\' becomes "E:\\" for the drive-type query.
    // The device query still gets "E:".
    const std::wstring root = std::wstring(path) + separator;
    switch (getDriveType(root.c_str())) {
    case DRIVE_REMOVABLE: return true;
    case DRIVE_NO_ROOT_DIR:
    case DRIVE_REMOTE:
    case DRIVE_CDROM: return false;
    default: break;
    }

    STORAGE_DEVICE_DESCRIPTOR descriptor{};
    if (!queryDevice(path, &descriptor)) return false;
    if (descriptor.RemovableMedia != 0) return true;
    switch (descriptor.BusType) {
    case BusType1394:
    case BusTypeUsb:
    case BusTypeSd:
    case BusTypeMmc: return true;
    default: return false;
    }
}
