// The program's per-user values in the registry store: numbers under
// HKEY_CURRENT_USER\Software\Quillmere\Vaultion Mobile\<section>, read and
// written as the framework's profile functions do (a missing value or one of
// another type reads as the default; a write creates the keys it needs).
#pragma once

#include "platform/WinTypes.h"

// The key below HKEY_CURRENT_USER that holds the sections.
extern const wchar_t kVmProfileKey[];
// The section of the login-delay state, the language and the warnings.
extern const wchar_t kVmSettingsSection[];

DWORD VmGetProfileInt(const wchar_t* section, const wchar_t* name, DWORD defaultValue);
// False when the value cannot be stored.
bool VmWriteProfileInt(const wchar_t* section, const wchar_t* name, DWORD value);
