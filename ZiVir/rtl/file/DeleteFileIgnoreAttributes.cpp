/*
 * Deletes a file through unlink and, when that is refused with access denied, clears the read-only
 * attribute and tries once more. Errors from errno or from the attribute calls are returned as
 * HRESULTs built from their Win32 codes.
 */
#include "ZiVir/rtl/file/DeleteFileIgnoreAttributes.h"

#include "platform/FileAttributes.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <unistd.h>

#include <cerrno>

namespace {

// unlink(2) as the system's delete: 0, or the Win32 error (also in the last
// error).
DWORD DeleteFileOnce(const std::string& path)
{
    if (::unlink(path.c_str()) == 0) return ERROR_SUCCESS;
    return vmplat::SetLastErrorFromErrno(errno);
}

}  // namespace

HRESULT RemoveFileAttributes(const std::wstring& path, DWORD attributes, DWORD* result)
{
    const std::string narrow = vmplat::WideToUtf8(path);
    DWORD current = vmplat::GetFileAttributes(narrow);
    if (current == INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(GetLastError());
    // Attributes are rewritten only when some requested bit is set, and the re-read reports what
    // the system actually kept.
    if ((current & attributes) != 0) {
        if (!vmplat::SetFileAttributes(narrow, current & ~attributes)) return HRESULT_FROM_WIN32(GetLastError());
        current = vmplat::GetFileAttributes(narrow);
        if (current == INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(GetLastError());
    }
    if (result) *result = current;
    return S_OK;
}

HRESULT DeleteFileIgnoreAttributes(const std::wstring& path)
{
    const std::string narrow = vmplat::WideToUtf8(path);
    const DWORD error = DeleteFileOnce(narrow);
    if (error == ERROR_SUCCESS) return S_OK;
    if (error != ERROR_ACCESS_DENIED) return HRESULT_FROM_WIN32(error);
    // Only access denied leads to the retry; any other error, such as a missing file, returns at
    // once.
    const HRESULT hr = RemoveFileAttributes(path, FILE_ATTRIBUTE_READONLY, nullptr);
    if (FAILED(hr)) return hr;
    return HRESULT_FROM_WIN32(DeleteFileOnce(narrow));
}
