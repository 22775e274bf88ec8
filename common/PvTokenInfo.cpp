/*
 * Reads two facts from an access token through GetTokenInformation: the AuthenticationId from its
 * TokenStatistics record, and the user SID from its TokenUser record, turned into text by
 * PvConvertSidToString. Each function returns false and leaves the error in the thread's last
 * error.
 */
#include "common/PvTokenInfo.h"

#include "common/PvSidText.h"
#include "platform/WinError.h"

#include <cstdint>

namespace {

constexpr DWORD kUserBufferSize = 512;

}  // namespace

bool GetTokenAuthenticationId(HANDLE token, LUID* id)
{
    // A null output fails before the token is queried, with ERROR_INVALID_PARAMETER as the last
    // error.
    if (id == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    TOKEN_STATISTICS statistics{};
    DWORD length = 0;
    if (!GetTokenInformation(token, TokenStatistics, &statistics, sizeof statistics, &length)) return false;
    *id = statistics.AuthenticationId;
    return true;
}

bool GetTokenUserSid(HANDLE token, std::string& sidText)
{
    // Aligned for the record at its start.
    alignas(TOKEN_USER) BYTE buffer[kUserBufferSize];
    DWORD length = 0;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) return false;
    // The SID pointer in the record points into this same buffer, so the buffer has to stay alive
    // until the conversion is done.
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer);
    return PvConvertSidToString(user->User.Sid, sidText);
}
