// How every CryptoAPI function of the stand-in reports: inner operations
// return a Win32/NTE error number (0 for success), the function turns it into
// a BOOL and the thread's last error. No exception leaves the stand-in.
#pragma once

#include "platform/WinError.h"
#include "platform/crypt/WinCrypt.h"

#include <exception>
#include <new>

namespace vmplat::crypt {

using vmplat::FailWith;

inline BOOL ResultOf(DWORD error) { return error == 0 ? TRUE : FailWith(error); }

template <class Body>
BOOL CryptCall(Body&& body) noexcept
{
    try {
        return ResultOf(body());
    } catch (const std::bad_alloc&) {
        return FailWith(NTE_NO_MEMORY);
    } catch (const std::exception&) {
        return FailWith(NTE_FAIL);
    }
}

// Hands `size` bytes out the CryptoAPI way: without a buffer only the size is
// stored; a buffer shorter than *dataLen needs gives ERROR_MORE_DATA.
DWORD ReturnBytes(const BYTE* bytes, DWORD size, BYTE* data, DWORD* dataLen);
DWORD ReturnDword(DWORD value, BYTE* data, DWORD* dataLen);

}  // namespace vmplat::crypt
