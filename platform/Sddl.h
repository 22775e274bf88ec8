// Security descriptors and their text form, the security descriptor
// definition language (SDDL, revision 1): "O:BAD:PAI(A;OICI;KA;;;SY)".
//
// Stands in for ConvertStringSecurityDescriptorToSecurityDescriptor and
// ConvertSecurityDescriptorToStringSecurityDescriptor. A descriptor is held
// parsed rather than as Windows' self-relative bytes: nothing stores or sends
// those bytes, only the text. Reproduced: owner, group, DACL and SACL parts
// with their flags; access-allowed, access-denied, audit, alarm and
// mandatory-label ACEs with their inheritance flags; rights as hexadecimal or
// decimal numbers or as two-letter rights; SIDs as text or as the aliases of
// platform/Sid.h. Tokens are read ignoring case. Text is written as Windows
// writes it: aliases for well-known SIDs, the whole-right aliases (FA, KA,
// ...) where a mask equals one, else the two-letter rights, else "0x" and
// the mask. Differs: object ACEs (with GUIDs), conditional ACEs and
// domain-relative aliases are not understood and fail as malformed text.
#pragma once

#include "platform/Sid.h"
#include "platform/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

constexpr DWORD SDDL_REVISION_1 = 1;

using SECURITY_INFORMATION = DWORD;
constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x1;
constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x2;
constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x4;
constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x8;

enum SE_OBJECT_TYPE {
    SE_UNKNOWN_OBJECT_TYPE = 0,
    SE_FILE_OBJECT = 1,
    SE_SERVICE = 2,
    SE_PRINTER = 3,
    SE_REGISTRY_KEY = 4,
    SE_LMSHARE = 5,
    SE_KERNEL_OBJECT = 6,
    SE_WINDOW_OBJECT = 7,
};

// ACE types and flags.
constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0x0;
constexpr BYTE ACCESS_DENIED_ACE_TYPE = 0x1;
constexpr BYTE SYSTEM_AUDIT_ACE_TYPE = 0x2;
constexpr BYTE SYSTEM_ALARM_ACE_TYPE = 0x3;
constexpr BYTE SYSTEM_MANDATORY_LABEL_ACE_TYPE = 0x11;
constexpr BYTE OBJECT_INHERIT_ACE = 0x01;
constexpr BYTE CONTAINER_INHERIT_ACE = 0x02;
constexpr BYTE NO_PROPAGATE_INHERIT_ACE = 0x04;
constexpr BYTE INHERIT_ONLY_ACE = 0x08;
constexpr BYTE INHERITED_ACE = 0x10;
constexpr BYTE SUCCESSFUL_ACCESS_ACE_FLAG = 0x40;
constexpr BYTE FAILED_ACCESS_ACE_FLAG = 0x80;

namespace vmplat {

struct Ace {
    BYTE type = ACCESS_ALLOWED_ACE_TYPE;
    BYTE flags = 0;
    DWORD mask = 0;
    Sid sid;
    friend bool operator==(const Ace&, const Ace&) = default;
};

// An access list and the flags the descriptor keeps for it.
struct Acl {
    bool present = false;  // the text named this list
    bool null = false;     // "NO_ACCESS_CONTROL": present, but no list at all
    bool isProtected = false;
    bool autoInheritRequired = false;
    bool autoInherited = false;
    std::vector<Ace> aces;
    friend bool operator==(const Acl&, const Acl&) = default;
};

struct SecurityDescriptor {
    Sid owner;  // empty: none
    Sid group;
    Acl dacl;
    Acl sacl;
    friend bool operator==(const SecurityDescriptor&, const SecurityDescriptor&) = default;
};

// 0, or the error the system gives: ERROR_UNKNOWN_REVISION for a revision
// other than 1, ERROR_NONE_MAPPED for an unknown alias, ERROR_INVALID_SID
// for a malformed SID text, ERROR_INVALID_PARAMETER for any other malformed
// text. An empty text is a descriptor without parts.
DWORD ParseSddl(std::wstring_view text, DWORD revision, SecurityDescriptor& out);

// The parts that info names, in the order owner, group, DACL, SACL; a part
// the descriptor lacks is left out.
std::wstring FormatSddl(const SecurityDescriptor& descriptor, SECURITY_INFORMATION info);

}  // namespace vmplat
