// What the suite reads from an access token: the logon session it belongs
// to and the text of its user's SID. Failures leave the Win32 error in the
// thread's last error.
#pragma once

#include "platform/ProcessToken.h"
#include "platform/WinTypes.h"

#include <string>

// The token's AuthenticationId (the logon session).
bool GetTokenAuthenticationId(HANDLE token, LUID* id);
// The SID text of the token's user, read into a 512-byte buffer.
bool GetTokenUserSid(HANDLE token, std::string& sidText);
