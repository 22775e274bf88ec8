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

using namespace vmplat::crypt;

namespace {

DWORD ExportPlainText(const CryptSessionKey& key, SecureBytes& blob)
{
    blob.assign(kBlobHeaderSize + 4 + key.KeySize(), 0);
    WriteBlobHeader(blob.data(), PLAINTEXTKEYBLOB, key.AlgId());
    vmplat::WriteLe<DWORD>(blob.data() + kBlobHeaderSize, key.KeySize());
    std::memcpy(blob.data() + kBlobHeaderSize + 4, key.KeyBytes(), key.KeySize());
    return 0;
}

DWORD ExportSimple(const CryptSessionKey& key, const CryptRsaKey& wrapper, SecureBytes& blob)
{
    blob.assign(kBlobHeaderSize + 4 + wrapper.ModulusBytes(), 0);
    WriteBlobHeader(blob.data(), SIMPLEBLOB, key.AlgId());
    vmplat::WriteLe<DWORD>(blob.data() + kBlobHeaderSize, CALG_RSA_KEYX);
    return wrapper.Wrap(key.KeyBytes(), key.KeySize(), blob.data() + kBlobHeaderSize + 4);
}

DWORD ExportBlob(const CryptKey& key, HCRYPTKEY hExpKey, DWORD blobType, SecureBytes& blob)
{
    const auto* rsa = dynamic_cast<const CryptRsaKey*>(&key);
    const auto* session = dynamic_cast<const CryptSessionKey*>(&key);
    switch (blobType) {
    case PUBLICKEYBLOB:
    case PRIVATEKEYBLOB:
        if (rsa == nullptr) return NTE_BAD_TYPE;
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
        const auto wrapper = FindHandle<CryptRsaKey>(hExpKey);
        if (!wrapper) return NTE_BAD_KEY;
        return ExportSimple(*session, *wrapper, blob);
    }
    default: return NTE_BAD_TYPE;
    }
}

}  // namespace

BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD blobType, DWORD flags, BYTE* data, DWORD* dataLen)
{
    return CryptCall([&]() -> DWORD {
        if (dataLen == nullptr) return ERROR_INVALID_PARAMETER;
        const auto key = FindHandle<CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        if (flags != 0) return NTE_BAD_FLAGS;
        SecureBytes blob;
        if (const DWORD error = ExportBlob(*key, hExpKey, blobType, blob)) return error;
        return ReturnBytes(blob.data(), static_cast<DWORD>(blob.size()), data, dataLen);
    });
}
