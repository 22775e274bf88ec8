#include "common/PvRegistrySubKeys.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "common/PvObjectSecurity.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <ios>
#include <vector>

namespace {

constexpr DWORD kSubKeyNameChars = 256;
constexpr REGSAM kEnumerateAccess = STANDARD_RIGHTS_READ | KEY_ENUMERATE_SUB_KEYS;
constexpr REGSAM kSecureAccess = WRITE_OWNER | WRITE_DAC;

REGSAM ViewFlag(bool view64) { return view64 ? KEY_WOW64_64KEY : 0; }

// A key of the machine's hive, open for the holder's scope. The security
// functions take the raw handle, which the runtime library's key object
// keeps to itself.
class MachineKey {
public:
    MachineKey(const std::wstring& path, REGSAM access)
    {
        const LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &m_key);
        if (error != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(error));
    }
    ~MachineKey()
    {
        if (m_key != nullptr) RegCloseKey(m_key);
    }
    MachineKey(const MachineKey&) = delete;
    MachineKey& operator=(const MachineKey&) = delete;

    bool IsOpen() const { return m_key != nullptr; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// The full paths of the key's direct subkeys in enumeration order; false
// when not even the first one could be read (also when there is none). A
// name longer than the buffer is passed over; any other failure ends the
// list, since it would come back at every further index (a key deleted
// meanwhile).
bool ListSubKeys(const MachineKey& key, const std::wstring& keyPath, std::vector<std::wstring>& paths)
{
    wchar_t name[kSubKeyNameChars];
    for (DWORD index = 0;; ++index) {
        const LONG error = RegEnumKeyW(key.Get(), index, name, kSubKeyNameChars);
        if (error == ERROR_SUCCESS) {
            paths.push_back(keyPath + L'\\' + name);
            continue;
        }
        // The end of the list is no error to report.
        if (error != static_cast<LONG>(ERROR_NO_MORE_ITEMS)) SetLastError(static_cast<DWORD>(error));
        if (index == 0) return false;
        if (error != static_cast<LONG>(ERROR_MORE_DATA)) return true;
    }
}

bool SecureSubKey(const std::wstring& path, bool view64)
{
    MachineKey subKey(path, kSecureAccess | ViewFlag(view64));
    if (!subKey.IsOpen()) return false;
    const bool owner = PvSetSecurity(subKey.Get(), SE_REGISTRY_KEY, kPvSecureSubKeyOwner, OWNER_SECURITY_INFORMATION);
    const bool dacl = PvSetSecurity(subKey.Get(), SE_REGISTRY_KEY, kPvSecureSubKeyDacl, DACL_SECURITY_INFORMATION);
    return owner && dacl;
}

std::vector<std::wstring> SubKeysOf(const std::wstring& keyPath, bool view64)
{
    std::vector<std::wstring> paths;
    MachineKey key(keyPath, kEnumerateAccess | ViewFlag(view64));
    if (key.IsOpen()) ListSubKeys(key, keyPath, paths);
    return paths;
}

void DeleteSubKey(const std::wstring& path, bool view64, const PvRegDeleteKeyEx& deleteKey)
{
    LONG error = ERROR_SUCCESS;
    if (!view64) {
        error = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    } else if (deleteKey) {
        error = deleteKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
    } else {
        error = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
    }
    if (error != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(error));
}

}  // namespace

bool PvSecureRegistrySubKeys(std::wstring keyPath, bool view64)
{
    MachineKey key(keyPath, kEnumerateAccess | ViewFlag(view64));
    if (!key.IsOpen()) return false;
    std::vector<std::wstring> paths;
    if (!ListSubKeys(key, keyPath, paths)) return false;
    for (const std::wstring& path : paths) {
        if (!SecureSubKey(path, view64)) {
            GoLogWarningText("PvSecureRegistrySubKeys - could not secure HKEY_LOCAL_MACHINE\\",
                             vmplat::WideToUtf8(path), " : 0x", std::hex, GetLastError());
        }
    }
    return true;
}

void PvDeleteRegistrySubKeys(std::wstring keyPath, bool view64, const PvRegDeleteKeyEx& deleteKey)
{
    if (keyPath.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    // A level's subkeys go after everything below each of them, in the
    // order they were listed; an explicit stack keeps a deep tree off the
    // call stack.
    struct Level {
        std::vector<std::wstring> subKeys;
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back(Level{SubKeysOf(keyPath, view64)});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next < level.subKeys.size()) {
            const std::wstring below = level.subKeys[level.next++];
            stack.push_back(Level{SubKeysOf(below, view64)});
            continue;
        }
        for (const std::wstring& path : level.subKeys) DeleteSubKey(path, view64, deleteKey);
        stack.pop_back();
    }
}
