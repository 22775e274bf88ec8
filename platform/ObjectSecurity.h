// Reading and replacing the owner and DACL of an object through its handle,
// standing in for GetSecurityInfo and SetSecurityInfo.
//
// Reproduced for registry keys of our store (SE_REGISTRY_KEY, the handle an
// HKEY): the owner and DACL recorded beside the key (platform/Registry.h) are
// read and replaced part by part as the information flags say; reading needs
// READ_CONTROL on the key, replacing the owner WRITE_OWNER and the DACL
// WRITE_DAC. A key nothing was recorded for has neither part. Like the
// system functions, both return a Win32 error number; they also leave it in
// the thread's last error. Differs: group and SACL are not kept
// (ERROR_NOT_SUPPORTED when asked for), nor are inherited entries passed on
// to subkeys; every other kind of object gives ERROR_NOT_SUPPORTED.
#pragma once

#include "platform/Sddl.h"
#include "platform/WinTypes.h"

DWORD GetSecurityInfo(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                      vmplat::SecurityDescriptor& descriptor);

// Replaces the parts that info names with those of the descriptor. A part
// asked for that the descriptor lacks gives ERROR_INVALID_SECURITY_DESCR and
// changes nothing: an absent DACL would open the object to everyone.
DWORD SetSecurityInfo(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                      const vmplat::SecurityDescriptor& descriptor);
