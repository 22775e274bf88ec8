// Windows' drive-type query and storage-device descriptor, answered from the
// volume facts of platform/Volume.h.
//
// GetDriveTypeW reproduces the answers callers act on: DRIVE_NO_ROOT_DIR
// when the path does not exist or no mount holds it, DRIVE_REMOTE for
// network file systems, DRIVE_CDROM for optical drives, DRIVE_FIXED for
// everything else. Differs: the path need not be a volume's root (the mount
// holding it counts), and it never answers DRIVE_REMOVABLE or DRIVE_RAMDISK;
// whether a fixed volume's device is removable is the descriptor's to say.
//
// QueryStorageDeviceDescriptor stands for opening the volume's device with
// read-attributes access and sending IOCTL_STORAGE_QUERY_PROPERTY for the
// device descriptor: it fills the descriptor's fixed head with the removable
// flag and the bus from sysfs, or fails when no block device backs the path.
#pragma once

#include "platform/WinTypes.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

enum STORAGE_BUS_TYPE {
    BusTypeUnknown = 0,
    BusTypeScsi = 1,
    BusTypeAtapi = 2,
    BusTypeAta = 3,
    BusType1394 = 4,
    BusTypeSsa = 5,
    BusTypeFibre = 6,
    BusTypeUsb = 7,
    BusTypeRAID = 8,
    BusTypeiScsi = 9,
    BusTypeSas = 10,
    BusTypeSata = 11,
    BusTypeSd = 12,
    BusTypeMmc = 13,
    BusTypeVirtual = 14,
    BusTypeFileBackedVirtual = 15,
    BusTypeSpaces = 16,
    BusTypeNvme = 17,
};

// The fixed head of the descriptor, as the 40-byte buffer callers read.
struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BYTE RemovableMedia;
    BYTE CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    STORAGE_BUS_TYPE BusType;
    DWORD RawPropertiesLength;
    BYTE RawDeviceProperties[1];
};
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40);

UINT GetDriveTypeW(const wchar_t* rootPath);

// Fills RemovableMedia and BusType (ATA and SATA disks both report
// BusTypeSata) and leaves the rest as it was. FALSE, with the last error,
// when the path's volume cannot be found or has no block device.
BOOL QueryStorageDeviceDescriptor(const wchar_t* path, STORAGE_DEVICE_DESCRIPTOR* descriptor);
