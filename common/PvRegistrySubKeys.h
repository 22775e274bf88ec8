// Work on every subkey of a key of the machine's registry
// (HKEY_LOCAL_MACHINE): giving each direct subkey a fixed owner and access
// list, and deleting the whole tree below a key. view64 adds KEY_WOW64_64KEY
// to every access mask.
#pragma once

#include "platform/Registry.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>

// The owner and DACL every direct subkey receives: the Administrators group
// owns it, Local System and Administrators have full access, inherited to
// everything below.
inline constexpr const wchar_t* kPvSecureSubKeyOwner = L"O:BA";
inline constexpr const wchar_t* kPvSecureSubKeyDacl = L"D:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)";

// False when the key cannot be opened or has no subkeys; otherwise true,
// also when some subkey could not be changed (each such one is logged as a
// warning). The key itself and deeper levels keep their descriptors.
bool PvSecureRegistrySubKeys(std::wstring keyPath, bool view64);

// A function of RegDeleteKeyExW's shape: root, subkey path, view, reserved.
using PvRegDeleteKeyEx = std::function<LONG(HKEY root, const wchar_t* subKey, REGSAM view, DWORD reserved)>;

// Deletes every subkey of the key, deepest first, level by level in the
// order of enumeration; the key itself stays. With view64 the deletion goes
// through deleteKey (RegDeleteKeyExW when none is given), else through
// RegDeleteKeyW. An empty key path is refused (it would empty the whole
// hive): ERROR_INVALID_PARAMETER. The error of a failed open or deletion is
// left in the thread's last error.
void PvDeleteRegistrySubKeys(std::wstring keyPath, bool view64, const PvRegDeleteKeyEx& deleteKey);
