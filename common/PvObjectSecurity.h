// Reading and replacing an object's owner and DACL through SDDL text. Only
// the owner and the DACL are ever applied; group and SACL never are. Every
// failing step is logged with LogLastWin32Error and a fixed context text and
// answers false, the Win32 error staying in the thread's last error. The
// steps also write message entries in log category 13, which only a host
// that registers that category sees.
#pragma once

#include "platform/Sddl.h"
#include "platform/WinTypes.h"

#include <string>

// The log category of the object-security messages.
constexpr int kPvObjectSecurityLogCategory = 13;

// The object's current descriptor as SDDL, the parts that info names.
bool PvGetObjectSecurity(HANDLE object, SE_OBJECT_TYPE type, std::wstring& sddl, SECURITY_INFORMATION info);

// Applies the owner and DACL of the SDDL only when the object's current text
// differs from it (an exact comparison: another case or order counts as
// different). When a part that info asks for is missing from the text,
// nothing is applied: an absent DACL would open the object to everyone.
bool PvSetObjectSecurity(HANDLE object, SE_OBJECT_TYPE type, const std::wstring& sddl, SECURITY_INFORMATION info);

// The same without comparing with the current descriptor.
bool PvSetSecurity(HANDLE object, SE_OBJECT_TYPE type, const std::wstring& sddl, SECURITY_INFORMATION info);

// The object's owner as SID text.
bool PvGetObjectOwner(HANDLE object, SE_OBJECT_TYPE type, std::wstring& ownerSid, SECURITY_INFORMATION info);
