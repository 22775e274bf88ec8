/*
 * Hands results out under the CryptoAPI size rules. A null buffer asks for the size only, a short
 * buffer gets the needed size with ERROR_MORE_DATA, and otherwise the bytes are copied.
 */
#include "platform/crypt/CryptCall.h"

#include "platform/LittleEndian.h"
#include "platform/WinError.h"

#include <cstring>

namespace vmplat::crypt {

DWORD ReturnBytes(const BYTE* bytes, DWORD size, BYTE* data, DWORD* dataLen)
{
    if (dataLen == nullptr) return ERROR_INVALID_PARAMETER;
    if (data == nullptr) {
        *dataLen = size;
        return 0;
    }
    if (*dataLen < size) {
        *dataLen = size;
        return ERROR_MORE_DATA;
    }
    if (size != 0) std::memcpy(data, bytes, size);
    *dataLen = size;
    return 0;
}

DWORD ReturnDword(DWORD value, BYTE* data, DWORD* dataLen)
{
    // Written little-endian, so the value 1 goes out as 01 00 00 00 on any host.
    BYTE bytes[4];
    WriteLe<DWORD>(bytes, value);
    return ReturnBytes(bytes, sizeof bytes, data, dataLen);
}

}  // namespace vmplat::crypt
