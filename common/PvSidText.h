// SIDs to their standard text ("S-1-5-32-544") and back, for the suite's
// logs, records and requests. Failures leave the reason in the thread's last
// error.
#pragma once

#include "platform/Sid.h"
#include "platform/WinTypes.h"

#include <string>

// Clears the text first; false (ERROR_INVALID_SID) for an invalid SID.
bool PvConvertSidToString(PSID sid, std::string& text);
bool PvConvertSidToString(PSID sid, std::wstring& text);

// Into the caller's buffer of destinationLength bytes. False with
// ERROR_INVALID_SID for a text that is no SID (aliases such as "BA" are
// SIDs) and with ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
bool PvConvertStringToSid(const std::string& text, PSID destination, DWORD destinationLength);
bool PvConvertStringToSid(const std::wstring& text, PSID destination, DWORD destinationLength);
