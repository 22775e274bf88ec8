/*
 * Compares against the literal "/" first, else asks the volume layer for a mount point.
 */
#include "encryption/erase/IsDriveRoot.h"

#include "platform/TextConv.h"
#include "platform/Volume.h"

bool IsDriveRoot(const std::wstring& path) { return path == L"/" || vmplat::IsMountPoint(vmplat::WideToUtf8(path)); }
