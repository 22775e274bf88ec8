/*
 * Only opening the key for reading is tested; the key is closed at once and nothing is read from
 * it.
 */
#include "VaultionproMobile/VmAgentPresence.h"

#include "platform/Registry.h"

bool VmIsAgentServiceInstalled()
{
    HKEY key = nullptr;
    // A missing key and a refused read both count as not installed.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\QuillmereAgent\\Parameters", 0,
                      KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}
