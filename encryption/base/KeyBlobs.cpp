/*
 * Builds and reads the byte images of the two key blobs in place. A PLAINTEXTKEYBLOB image is the
 * blob header, a 4-byte little-endian key length and up to 32 key bytes; a SIMPLEBLOB image is the
 * header, the 4-byte wrapping algorithm and a 2048-byte area for the wrapped key.
 */
#include "encryption/base/KeyBlobs.h"

#include "platform/LittleEndian.h"
#include "platform/crypt/BlobFields.h"
#include "platform/crypt/SecureBytes.h"

#include <cstring>

using vmplat::crypt::kBlobHeaderSize;

namespace {

// The length field sits right after the header; with the 44-byte image and 32 key bytes the header
// takes 8 bytes, so the key starts at 12.
constexpr DWORD kLengthOffset = kBlobHeaderSize;
constexpr DWORD kKeyOffset = kBlobHeaderSize + 4;

}  // namespace

CPlainTextKeyBlob::CPlainTextKeyBlob(ALG_ID alg)
{
    // The rest of the array stays zero from its initializer, so the length reads 0.
    vmplat::crypt::WriteBlobHeader(m_blob.data(), PLAINTEXTKEYBLOB, alg);
}

// Wipes the whole image, header included.
CPlainTextKeyBlob::~CPlainTextKeyBlob() { vmplat::crypt::WipeBytes(m_blob.data(), m_blob.size()); }

HRESULT CPlainTextKeyBlob::SetKey(DWORD length, const BYTE* key)
{
    // Checked before anything is touched, so a refused key leaves the old one in place; a null key
    // is accepted only with length 0.
    if (length > kMaxKeyBytes || (length != 0 && key == nullptr)) return E_INVALIDARG;
    // All 32 key bytes are cleared, so a shorter new key leaves no tail of an older, longer one.
    std::memset(m_blob.data() + kKeyOffset, 0, kMaxKeyBytes);
    if (length != 0) std::memcpy(m_blob.data() + kKeyOffset, key, length);
    // The length is written last; e.g. a 16-byte key stores 16, and GetBlobSize then gives 28.
    vmplat::WriteLe<DWORD>(m_blob.data() + kLengthOffset, length);
    return S_OK;
}

HRESULT CPlainTextKeyBlob::GetKey(DWORD& length, BYTE* key) const
{
    const DWORD stored = KeyLength();
    // The stored length may come from an export, so it is bounded before copying; `length` is
    // written only on success.
    if (stored > kMaxKeyBytes || (stored != 0 && key == nullptr)) return E_FAIL;
    if (stored != 0) std::memcpy(key, m_blob.data() + kKeyOffset, stored);
    length = stored;
    return S_OK;
}

DWORD CPlainTextKeyBlob::GetBlobSize() const { return KeyLength() + kKeyOffset; }

DWORD CPlainTextKeyBlob::KeyLength() const { return vmplat::ReadLe<DWORD>(m_blob.data() + kLengthOffset); }

CSimpleKeyBlob::CSimpleKeyBlob(ALG_ID alg)
{
    vmplat::crypt::WriteBlobHeader(m_blob.data(), SIMPLEBLOB, alg);
    // The DWORD after the header names the wrapping algorithm; KeyArea starts right after it, at
    // offset 12.
    vmplat::WriteLe<DWORD>(m_blob.data() + kBlobHeaderSize, CALG_RSA_KEYX);
}
