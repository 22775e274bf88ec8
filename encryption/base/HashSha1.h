// SHA-1 of a narrow text or a byte range, computed with a CryptoAPI hash on
// the caller's provider context. The value is key material (the password's
// hash seeds the mobile keys), so it is kept in wiped storage.
#pragma once

#include "platform/crypt/SecureBytes.h"
#include "platform/crypt/WinCrypt.h"

#include <string_view>

// Hashes the text's bytes without a terminator. On success `value` holds the
// 20-byte value; a failing CryptoAPI call gives HRESULT_FROM_WIN32 of its
// error and leaves `value` empty.
HRESULT HashSha1(HCRYPTPROV provider, std::string_view text, vmplat::crypt::SecureBytes& value);
HRESULT HashSha1Bytes(HCRYPTPROV provider, const BYTE* data, DWORD size, vmplat::crypt::SecureBytes& value);
