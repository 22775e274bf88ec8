// The header fields of CryptoAPI key blobs, little-endian like every number
// in a blob.
#pragma once

#include "platform/LittleEndian.h"
#include "platform/crypt/WinCrypt.h"

namespace vmplat::crypt {

constexpr DWORD kBlobHeaderSize = sizeof(BLOBHEADER);
constexpr DWORD kRsaPubKeySize = sizeof(RSAPUBKEY);

inline BLOBHEADER ReadBlobHeader(const BYTE* p)
{
    return BLOBHEADER{p[0], p[1], ReadLe<WORD>(p + 2), ReadLe<ALG_ID>(p + 4)};
}

inline void WriteBlobHeader(BYTE* p, BYTE type, ALG_ID alg)
{
    p[0] = type;
    p[1] = CUR_BLOB_VERSION;
    WriteLe<WORD>(p + 2, 0);
    WriteLe<ALG_ID>(p + 4, alg);
}

}  // namespace vmplat::crypt
