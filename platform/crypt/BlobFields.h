// Little-endian fields of CryptoAPI key blobs, read and written byte by byte
// so the layout does not depend on the host.
#pragma once

#include "platform/crypt/WinCrypt.h"

namespace vmplat::crypt {

constexpr DWORD kBlobHeaderSize = sizeof(BLOBHEADER);
constexpr DWORD kRsaPubKeySize = sizeof(RSAPUBKEY);

inline DWORD ReadLe32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

inline void WriteLe32(BYTE* p, DWORD value)
{
    p[0] = static_cast<BYTE>(value);
    p[1] = static_cast<BYTE>(value >> 8);
    p[2] = static_cast<BYTE>(value >> 16);
    p[3] = static_cast<BYTE>(value >> 24);
}

inline BLOBHEADER ReadBlobHeader(const BYTE* p)
{
    return BLOBHEADER{p[0], p[1], static_cast<WORD>(p[2] | p[3] << 8), ReadLe32(p + 4)};
}

inline void WriteBlobHeader(BYTE* p, BYTE type, ALG_ID alg)
{
    p[0] = type;
    p[1] = CUR_BLOB_VERSION;
    p[2] = 0;
    p[3] = 0;
    WriteLe32(p + 4, alg);
}

}  // namespace vmplat::crypt
