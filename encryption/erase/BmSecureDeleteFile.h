// Overwrites a file with every pass of an erase method and deletes it.
#pragma once

#include "encryption/erase/IBmSecureDeleteMethod.h"

#include <functional>
#include <string>

// Writes each pass of the method (the process-wide three-pass CBm_DoD_Erase
// when null) over the file from offset 0: the method's buffer, of its size or,
// for size 0, of one cluster of the file's volume, repeated up to the next
// multiple of that size at or past the old end. A pass is written in pieces
// of 1 MiB or more (its last piece may be shorter) that bypass the page cache
// where the file system allows it, and is flushed to the device before the
// next pattern is made and before the file is unlinked.
//
// True only when every pass was written and the file is gone. Once the file
// has been opened it is deleted whatever happens afterwards, so false does
// not mean the file is still there. The open is refused, and nothing written
// nor deleted, for a missing or read-only file, one that another opener of
// ours holds, a symbolic link and anything but a regular file. Failures set
// the thread's last error; nothing is logged.
bool BmSecureDeleteFile(const std::wstring& path, IBmSecureDeleteMethod* method);

// Test seam: called with the path after the last write, just before the file
// is unlinked. An empty function removes it.
void SetBmSecureDeleteBeforeUnlinkHook(std::function<void(const std::string& path)> hook);
