// The access token of our own process, standing in for Windows' process
// token: who runs the process and in which logon session.
//
// Reproduced: OpenProcessToken on the current process, GetTokenInformation
// for TokenUser and TokenStatistics in Windows' record layouts (the user SID
// placed in the caller's buffer after the record), the size query with a
// short buffer (ERROR_INSUFFICIENT_BUFFER and the size needed), and
// CloseHandle. Differs: only the current process has a token; the user is
// the process's real user as S-1-22-1-<uid>; the logon session
// (AuthenticationId) is the kernel's login session id from
// /proc/self/sessionid, or the process's session id (getsid) where the
// kernel reports none (4294967295). The token carries no groups and no
// privileges. CloseHandle closes token handles only, the sole kernel handles
// of this layer.
#pragma once

#include "platform/Sid.h"
#include "platform/WinTypes.h"

#include <string>

constexpr DWORD TOKEN_QUERY = 0x0008;

enum TOKEN_INFORMATION_CLASS {
    TokenUser = 1,
    TokenStatistics = 10,
};

enum TOKEN_TYPE {
    TokenPrimary = 1,
    TokenImpersonation = 2,
};

enum SECURITY_IMPERSONATION_LEVEL {
    SecurityAnonymous = 0,
    SecurityIdentification = 1,
    SecurityImpersonation = 2,
    SecurityDelegation = 3,
};

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};

struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};

struct TOKEN_STATISTICS {
    LUID TokenId;
    LUID AuthenticationId;
    LARGE_INTEGER ExpirationTime;
    TOKEN_TYPE TokenType;
    SECURITY_IMPERSONATION_LEVEL ImpersonationLevel;
    DWORD DynamicCharged;
    DWORD DynamicAvailable;
    DWORD GroupCount;
    DWORD PrivilegeCount;
    LUID ModifiedId;
};
static_assert(sizeof(TOKEN_STATISTICS) == 56);

// The pseudo handle of the calling process.
HANDLE GetCurrentProcess();
// FALSE with ERROR_INVALID_HANDLE for any process but the current one.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token);
// Needs TOKEN_QUERY (else ERROR_ACCESS_DENIED); other classes give
// ERROR_INVALID_PARAMETER. *returnLength receives the size written or, with
// a short buffer, the size needed.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, void* information, DWORD length,
                         DWORD* returnLength);
BOOL CloseHandle(HANDLE handle);
// CloseHandle when the handle is not null; a null handle is left alone and
// the last error is untouched.
void SafeCloseHandle(HANDLE handle);

namespace vmplat {
// Reads the login session id from another file (tests); empty restores
// /proc/self/sessionid.
void SetSessionIdFileForTest(const std::string& path);
}  // namespace vmplat
