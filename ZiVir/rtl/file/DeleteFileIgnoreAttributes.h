// Deleting files whose read-only attribute is in the way, and clearing file
// attributes.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// Clears the given attribute bits when the file has any of them; result (when
// not null) receives the attributes the file has afterwards. 0, or the Win32
// error as an HRESULT when reading or changing them fails.
HRESULT RemoveFileAttributes(const std::wstring& path, DWORD attributes, DWORD* result);

// Deletes the file; when that is refused (access denied) clears its
// read-only attribute and tries once more. 0, or the Win32 error as an
// HRESULT.
HRESULT DeleteFileIgnoreAttributes(const std::wstring& path);
