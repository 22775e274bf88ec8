// Whether a volume counts as removable storage: a USB stick, a memory card,
// a FireWire disk, or any medium its device reports as removable, even when
// the system lists the volume as a fixed disk (USB hard disks and some card
// readers are). The application asks at close time, to choose between
// deleting a decrypted copy and erasing it.
//
// The two queries are passed in, so that tests can stand in for the system;
// the program passes GetDriveTypeW and QueryStorageDeviceDescriptor
// (platform/StorageDevice.h).
#pragma once

#include "platform/StorageDevice.h"
#include "platform/WinTypes.h"

#include <functional>

// Root path in, drive type (DRIVE_*) out.
using PvDriveTypeQuery = std::function<UINT(const wchar_t* rootPath)>;
// Opens the path's device and fills the descriptor's head; FALSE when the
// device cannot be opened or does not answer.
using PvStorageDeviceQuery = std::function<BOOL(const wchar_t* path, STORAGE_DEVICE_DESCRIPTOR* descriptor)>;

// The path is the volume (any path on it, without a trailing separator); the
// drive-type query gets it with the separator appended, the device query
// unchanged. Removable drives answer at once; rootless, network and optical
// drives are not removable and their device is never opened; any other is
// removable when its device reports removable media or a USB, IEEE 1394, SD
// or MMC bus. Every failure answers false.
bool IsRemovableDrive(const wchar_t* path, wchar_t separator, const PvDriveTypeQuery& getDriveType,
                      const PvStorageDeviceQuery& queryDevice);
