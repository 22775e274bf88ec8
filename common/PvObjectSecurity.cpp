/*
 * Turns SDDL text into an object's owner and DACL and back, over the platform's descriptor reader
 * and writer. PvSetObjectSecurity reads the current descriptor, formats it with the same info mask
 * and compares the texts before handing off to ApplySddl, while PvSetSecurity goes straight to
 * ApplySddl. PvGetObjectSecurity and PvGetObjectOwner only read. ApplySddl refuses to write when a
 * part the mask names is absent from the parsed text, and it writes only the owner and DACL
 * fields, whatever the mask holds.
 */
#include "common/PvObjectSecurity.h"

#include "ZiVir/rtl/log/GoErrorText.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "common/PvSidText.h"
#include "platform/ObjectSecurity.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <ios>
#include <string>

namespace {

// Builds the context text from the caller and the failing step, so "PvSetSecurity" and
// "SetSecurityInfo" give "PvSetSecurity::SetSecurityInfo"; the error itself comes from the
// thread's last error.
void LogFailure(const std::string& function, const char* step) { LogLastWin32Error((function + "::" + step).c_str()); }

// Parses the SDDL and applies its owner and DACL as info asks. function
// names the caller in the log entries.
bool ApplySddl(HANDLE object, SE_OBJECT_TYPE type, const std::wstring& sddl, SECURITY_INFORMATION info,
               const std::string& function, bool logParseFailure)
{
    vmplat::SecurityDescriptor descriptor;
    // The parse error is put into the last error so that the log entry still sees why, and so does
    // a caller of PvSetSecurity, which passes logParseFailure false.
    if (const DWORD error = vmplat::ParseSddl(sddl, SDDL_REVISION_1, descriptor)) {
        SetLastError(error);
        if (logParseFailure) LogFailure(function, "ConvertStringSecurityDescriptorToSecurityDescriptor");
        return false;
    }
    // A part asked for but missing would be applied as "none": no owner, or
    // a DACL that lets everyone in. Nothing is applied then.
    if ((info & OWNER_SECURITY_INFORMATION) != 0 && descriptor.owner.Empty()) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        LogFailure(function, "GetSecurityDescriptorOwner");
        return false;
    }
    if ((info & DACL_SECURITY_INFORMATION) != 0 && !descriptor.dacl.present) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        LogFailure(function, "GetSecurityDescriptorDacl");
        return false;
    }
    // A fresh descriptor receives just these two parts, so a group or SACL in the text is never
    // handed on, even when info names them.
    vmplat::SecurityDescriptor parts;
    parts.owner = descriptor.owner;
    parts.dacl = descriptor.dacl;
    if (SetSecurityInfo(object, type, info, parts) != ERROR_SUCCESS) {
        LogFailure(function, "SetSecurityInfo");
        return false;
    }
    GoLogMessageText(kPvObjectSecurityLogCategory, function, " - security info changed");
    return true;
}

}  // namespace

bool PvGetObjectSecurity(HANDLE object, SE_OBJECT_TYPE type, std::wstring& sddl, SECURITY_INFORMATION info)
{
    vmplat::SecurityDescriptor descriptor;
    if (GetSecurityInfo(object, type, info, descriptor) != ERROR_SUCCESS) {
        LogLastWin32Error("PvSetObjectSecurity::GetSecurityInfo");
        return false;
    }
    sddl = vmplat::FormatSddl(descriptor, info);
    return true;
}

bool PvSetObjectSecurity(HANDLE object, SE_OBJECT_TYPE type, const std::wstring& sddl, SECURITY_INFORMATION info)
{
    // std::hex stays in force for the rest of the entry, so info is written in hex as well.
    GoLogMessageText(kPvObjectSecurityLogCategory, "PvSetObjectSecurity (handle=", static_cast<const void*>(object),
                     ", type=", std::hex, static_cast<unsigned>(type), ", info=", info,
                     ", sd=", vmplat::WideToUtf8(sddl), ")");

    vmplat::SecurityDescriptor descriptor;
    if (GetSecurityInfo(object, type, info, descriptor) != ERROR_SUCCESS) {
        LogLastWin32Error("PvSetObjectSecurity::GetSecurityInfo");
        return false;
    }
    const std::wstring current = vmplat::FormatSddl(descriptor, info);
    GoLogMessageText(kPvObjectSecurityLogCategory, "Object's SD: ", vmplat::WideToUtf8(current));
    // An empty current text never counts as a match, so an object whose formatted descriptor is
    // empty is always written.
    if (!current.empty() && current == sddl) return true;

    GoLogMessageText(kPvObjectSecurityLogCategory, "     New SD: ", vmplat::WideToUtf8(sddl));
    return ApplySddl(object, type, sddl, info, "PvSetObjectSecurity", true);
}

bool PvSetSecurity(HANDLE object, SE_OBJECT_TYPE type, const std::wstring& sddl, SECURITY_INFORMATION info)
{
    return ApplySddl(object, type, sddl, info, "PvSetSecurity", false);
}

bool PvGetObjectOwner(HANDLE object, SE_OBJECT_TYPE type, std::wstring& ownerSid, SECURITY_INFORMATION info)
{
    vmplat::SecurityDescriptor descriptor;
    if (GetSecurityInfo(object, type, info, descriptor) != ERROR_SUCCESS) {
        LogLastWin32Error("PvGetObjectOwner::GetSecurityInfo");
        return false;
    }
    // A descriptor without an owner gives no SID to convert.
    PSID owner = descriptor.owner.Empty() ? nullptr : descriptor.owner.Get();
    if (!PvConvertSidToString(owner, ownerSid)) {
        LogLastWin32Error("PvGetObjectOwner::PvConvertSidToString");
        return false;
    }
    return true;
}
