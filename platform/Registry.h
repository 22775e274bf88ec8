// The registry functions of Win32, on our file-backed hives (RegHive).
//
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE exist; the other predefined roots
// have no keys. Wide names are wchar_t text, narrow names UTF-8. Values keep
// their type and bytes exactly as set; string data set through the wide
// functions is UTF-16LE, as on Windows. The narrow functions convert the data
// of REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ between UTF-8 and that UTF-16LE,
// so either form reads what the other wrote. Every function returns a Win32
// error number (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...)
// and leaves the thread's last error alone.
#pragma once

#include "platform/RegKeyTree.h"
#include "platform/WinTime.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// Only passed through: the store keeps no security descriptors.
struct SECURITY_ATTRIBUTES;

namespace vmplat {
// The predefined root handles have Windows' values.
inline HKEY PredefinedRegKey(std::uint32_t value)
{
    return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}
}  // namespace vmplat

// Macros like Windows', so that they are usable during static initialisation.
#define HKEY_CLASSES_ROOT (::vmplat::PredefinedRegKey(0x80000000u))
#define HKEY_CURRENT_USER (::vmplat::PredefinedRegKey(0x80000001u))
#define HKEY_LOCAL_MACHINE (::vmplat::PredefinedRegKey(0x80000002u))
#define HKEY_USERS (::vmplat::PredefinedRegKey(0x80000003u))

// Key access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;  // one view only here: ignored
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x00020019;  // STANDARD_RIGHTS_READ | QUERY_VALUE | ENUMERATE_SUB_KEYS | NOTIFY
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_WRITE = 0x00020006;  // STANDARD_RIGHTS_WRITE | SET_VALUE | CREATE_SUB_KEY
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// RegCreateKeyEx options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;  // not supported: every key is stored
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Keys. Asking for any write right (set value, create subkey, delete, write
// security) on a hive this user cannot change gives ERROR_ACCESS_DENIED.
LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, const wchar_t* keyClass, DWORD options,
                     REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, const char* keyClass, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
// Every change is saved as it is made: nothing is left to flush.
LONG RegFlushKey(HKEY key);

// Values. A null or empty name is the key's default value.
LONG RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValueW(HKEY key, const wchar_t* name);
LONG RegDeleteValueA(HKEY key, const char* name);

// Deleting keys. RegDeleteKey refuses a key that has subkeys
// (ERROR_ACCESS_DENIED); RegDeleteTree removes a key with everything below
// it, or with a null subKey everything below the key and its values.
LONG RegDeleteKeyW(HKEY key, const wchar_t* subKey);
LONG RegDeleteKeyA(HKEY key, const char* subKey);
LONG RegDeleteKeyExW(HKEY key, const wchar_t* subKey, REGSAM view, DWORD reserved);
LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey);

// Enumeration: subkeys in the order of their names ignoring case, values in
// the order they were created; ERROR_NO_MORE_ITEMS past the last. Name sizes
// count wchar_t and include the terminator on the way in, exclude it on the
// way out. Keys have no class (always empty) and no last-write time (the
// FILETIME is left as it is).
LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved, wchar_t* keyClass,
                   DWORD* classChars, FILETIME* lastWriteTime);
LONG RegEnumKeyW(HKEY key, DWORD index, wchar_t* name, DWORD nameChars);
LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize);
LONG RegQueryInfoKeyW(HKEY key, wchar_t* keyClass, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars,
                      DWORD* maxValueBytes, DWORD* securityDescriptorBytes, FILETIME* lastWriteTime);

namespace vmplat {
// Makes the next registry access in this process parse the hive files afresh.
void RegistryDropCacheForTest();

// The owner and access list recorded beside a key, as SDDL text (empty when
// none is). They are a record only: who may read or change a hive is decided
// by the hive file's permissions. Reading needs READ_CONTROL on the handle.
LONG RegGetKeySecurityText(HKEY key, std::wstring& sddl);
// Runs change on the recorded text and stores what it leaves, in one step
// under the hive's lock. The handle needs every right of `rights` (WRITE_OWNER,
// WRITE_DAC); a text with control characters is refused
// (ERROR_INVALID_PARAMETER).
LONG RegUpdateKeySecurityText(HKEY key, REGSAM rights, const std::function<LONG(std::wstring& sddl)>& change);
}  // namespace vmplat
