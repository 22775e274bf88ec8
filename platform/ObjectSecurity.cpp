/*
 * Reads and replaces the owner and DACL of a registry key handle by way of the SDDL text recorded
 * for the key. Both entry points first vet the request with CheckRequest. GetSecurityInfo then
 * copies only the asked-for parts of the parsed record. SetSecurityInfo merges the asked-for parts
 * into the parsed record inside the registry's update callback and writes back both kept parts.
 * Every return passes through Report, so the result is also the thread's last error.
 */
#include "platform/ObjectSecurity.h"

#include "platform/Registry.h"
#include "platform/WinError.h"

#include <string>

namespace {

// The only parts ever read or written: any other bit in info is refused, and FormatSddl always
// writes just these two.
constexpr SECURITY_INFORMATION kKeptParts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

DWORD Report(DWORD error)
{
    SetLastError(error);
    return error;
}

DWORD CheckRequest(SE_OBJECT_TYPE type, SECURITY_INFORMATION info)
{
    if (type != SE_REGISTRY_KEY) return ERROR_NOT_SUPPORTED;
    // For example, OWNER|GROUP leaves the GROUP bit after masking and is refused before the key is
    // touched.
    if ((info & ~kKeptParts) != 0) return ERROR_NOT_SUPPORTED;
    return 0;
}

// The recorded text of a key; a damaged record counts as none.
vmplat::SecurityDescriptor ParseRecord(const std::wstring& text)
{
    vmplat::SecurityDescriptor descriptor;
    // Reset after a failed parse, so a damaged record yields an empty descriptor rather than
    // whatever was parsed before the failure.
    if (vmplat::ParseSddl(text, SDDL_REVISION_1, descriptor) != 0) descriptor = {};
    return descriptor;
}

}  // namespace

DWORD GetSecurityInfo(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                      vmplat::SecurityDescriptor& descriptor)
{
    if (const DWORD error = CheckRequest(type, info)) return Report(error);
    std::wstring text;
    if (const LONG error = vmplat::RegGetKeySecurityText(static_cast<HKEY>(object), text))
        return Report(static_cast<DWORD>(error));
    const vmplat::SecurityDescriptor recorded = ParseRecord(text);
    // Starts empty, so a part not named in info comes back absent even when the key records it.
    vmplat::SecurityDescriptor parts;
    if ((info & OWNER_SECURITY_INFORMATION) != 0) parts.owner = recorded.owner;
    if ((info & DACL_SECURITY_INFORMATION) != 0) parts.dacl = recorded.dacl;
    descriptor = std::move(parts);
    return Report(0);
}

DWORD SetSecurityInfo(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                      const vmplat::SecurityDescriptor& descriptor)
{
    if (const DWORD error = CheckRequest(type, info)) return Report(error);
    const bool setOwner = (info & OWNER_SECURITY_INFORMATION) != 0;
    const bool setDacl = (info & DACL_SECURITY_INFORMATION) != 0;
    // Checked before any write, so a rejected call leaves the recorded text as it was.
    if ((setOwner && descriptor.owner.Empty()) || (setDacl && !descriptor.dacl.present))
        return Report(ERROR_INVALID_SECURITY_DESCR);

    // The rights asked of the update match the parts replaced; a DACL-only call asks WRITE_DAC
    // alone.
    const REGSAM rights = (setOwner ? WRITE_OWNER : 0) | (setDacl ? WRITE_DAC : 0);
    const LONG error = vmplat::RegUpdateKeySecurityText(static_cast<HKEY>(object), rights, [&](std::wstring& text) {
        // The record is parsed from the text passed to the callback, and parts not named keep
        // their recorded values.
        vmplat::SecurityDescriptor recorded = ParseRecord(text);
        if (setOwner) recorded.owner = descriptor.owner;
        if (setDacl) recorded.dacl = descriptor.dacl;
        text = vmplat::FormatSddl(recorded, kKeptParts);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    return Report(static_cast<DWORD>(error));
}
