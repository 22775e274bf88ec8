/*
 * Reads and writes per-user numbers in the registry store, with one subkey per section below the
 * program's key. A read returns the caller's default on any failure. A write creates any missing
 * keys.
 */
#include "VaultionproMobile/system/VmProfileValues.h"

#include "ZiVir/rtl/system/GoRegKey.h"

#include <string>

const wchar_t kVmProfileKey[] = L"Software\\Quillmere\\Vaultion Mobile";
const wchar_t kVmSettingsSection[] = L"Settings";

namespace {

// For example, the section "Settings" gives the program's key followed by "\Settings".
std::wstring SectionKey(const wchar_t* section) { return std::wstring(kVmProfileKey) + L"\\" + section; }

}  // namespace

DWORD VmGetProfileInt(const wchar_t* section, const wchar_t* name, DWORD defaultValue)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SectionKey(section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return defaultValue;
    }
    // The owner closes the key on every return path below.
    CGoRegKey owner(key);
    // Only a number counts; a value of another type reads as missing.
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
        return defaultValue;
    }
    return value;
}

bool VmWriteProfileInt(const wchar_t* section, const wchar_t* name, DWORD value)
{
    CGoRegKey key;
    // Create opens the key if it exists and creates it along with any missing parents otherwise.
    if (!key.Create(HKEY_CURRENT_USER, SectionKey(section).c_str(), KEY_READ | KEY_WRITE)) return false;
    return key.SetDWORDValue(name, value);
}
