// CryptExportKey: RSA keys as PUBLICKEYBLOB / PRIVATEKEYBLOB, session keys as
// PLAINTEXTKEYBLOB or wrapped with an RSA key as SIMPLEBLOB.
#include "platform/LittleEndian.h"
#include "platform/crypt/BlobFields.h"
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/CryptHandleTable.h"
#include "platform/crypt/CryptRsaKey.h"
#include "platform/crypt/CryptSessionKey.h"
#include "platform/crypt/SecureBytes.h"
#include "platform/crypt/WinCrypt.h"

#include <cstring>

namespace vc = vmplat::crypt;

namespace {

DWORD ExportPlainText(const vc::CryptSessionKey& key, vc::SecureBytes& blob)
{
    // The blob holds the header, then a little-endian DWORD with the key length, then the raw key
    // bytes. A 16-byte key gives the header plus 20 bytes.
    blob.assign(vc::kBlobHeaderSize + 4 + key.KeySize(), 0);
    vc::WriteBlobHeader(blob.data(), PLAINTEXTKEYBLOB, key.AlgId());
    vmplat::WriteLe<DWORD>(blob.data() + vc::kBlobHeaderSize, key.KeySize());
    std::memcpy(blob.data() + vc::kBlobHeaderSize + 4, key.KeyBytes(), key.KeySize());
    return 0;
}

DWORD ExportSimple(const vc::CryptSessionKey& key, const vc::CryptRsaKey& wrapper, vc::SecureBytes& blob)
{
    // The encrypted area is exactly as wide as the RSA modulus, for example 128 bytes for a
    // 1024-bit key. Wrap fills all of it and refuses a session key longer than the modulus minus
    // 11 bytes.
    blob.assign(vc::kBlobHeaderSize + 4 + wrapper.ModulusBytes(), 0);
    vc::WriteBlobHeader(blob.data(), SIMPLEBLOB, key.AlgId());
    // This DWORD names the wrapping key's algorithm, while the header carries the session key's
    // algorithm.
    vmplat::WriteLe<DWORD>(blob.data() + vc::kBlobHeaderSize, CALG_RSA_KEYX);
    return wrapper.Wrap(key.KeyBytes(), key.KeySize(), blob.data() + vc::kBlobHeaderSize + 4);
}

DWORD ExportBlob(const vc::CryptKey& key, HCRYPTKEY hExpKey, DWORD blobType, vc::SecureBytes& blob)
{
    // The casts sort the key into RSA or session, and the requested blob type must match that kind
    // or the call returns NTE_BAD_TYPE.
    const auto* rsa = dynamic_cast<const vc::CryptRsaKey*>(&key);
    const auto* session = dynamic_cast<const vc::CryptSessionKey*>(&key);
    switch (blobType) {
    case PUBLICKEYBLOB:
    case PRIVATEKEYBLOB:
        if (rsa == nullptr) return NTE_BAD_TYPE;
        // RSA and plaintext blobs are never wrapped, so any export key is refused. For RSA,
        // whether a private blob may leave is checked inside the key's own ExportBlob.
        if (hExpKey != nullptr) return NTE_BAD_KEY;
        return rsa->ExportBlob(static_cast<BYTE>(blobType), blob);
    case PLAINTEXTKEYBLOB:
        if (session == nullptr) return NTE_BAD_TYPE;
        if (hExpKey != nullptr) return NTE_BAD_KEY;
        if (!key.Exportable()) return NTE_BAD_KEY_STATE;
        return ExportPlainText(*session, blob);
    case SIMPLEBLOB: {
        if (session == nullptr) return NTE_BAD_TYPE;
        if (!key.Exportable()) return NTE_BAD_KEY_STATE;
        // FindHandle casts to the RSA type, so a session-key or unknown handle comes back empty
        // and yields NTE_BAD_KEY.
        const auto wrapper = vc::FindHandle<vc::CryptRsaKey>(hExpKey);
        if (!wrapper) return NTE_BAD_KEY;
        return ExportSimple(*session, *wrapper, blob);
    }
    default: return NTE_BAD_TYPE;
    }
}

}  // namespace

BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD blobType, DWORD flags, BYTE* data, DWORD* dataLen)
{
    return vc::CryptCall([&]() -> DWORD {
        if (dataLen == nullptr) return ERROR_INVALID_PARAMETER;
        const auto key = vc::FindHandle<vc::CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        // The blob is built in full before ReturnBytes sees the caller's buffer, so even a size
        // query runs the whole export, including the RSA encryption for SIMPLEBLOB.
        if (flags != 0) return NTE_BAD_FLAGS;
        vc::SecureBytes blob;
        if (const DWORD error = ExportBlob(*key, hExpKey, blobType, blob)) return error;
        return vc::ReturnBytes(blob.data(), static_cast<DWORD>(blob.size()), data, dataLen);
    });
}
