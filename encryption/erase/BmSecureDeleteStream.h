// Overwrites the stream of a folder's item with every pass of an erase
// method and leaves the item in place.
#pragma once

#include "encryption/erase/IBmSecureDeleteMethod.h"
#include "platform/ShellFolder.h"

#include <string>

// Writes each pass of the method (the process-wide three-pass CBm_DoD_Erase
// when null) over the item's stream from position 0 in whole 4096-byte
// blocks (eight 512-byte sectors), whatever the method's own buffer size, so
// the last block runs past the old end and the file grows to the next
// multiple of 4096. Each pass is committed to the device before the next
// begins: passes left in the page cache would overwrite one another there and
// only the last would reach the device.
//
// True only when the item was bound and every seek, write and commit
// succeeded; the first failure ends all passes. The item is never deleted
// and nothing is logged.
bool BmSecureDeleteStream(const std::wstring& item, const vmplat::ShellFolder& folder, IBmSecureDeleteMethod* method);
