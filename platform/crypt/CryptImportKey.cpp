// CryptImportKey: RSA keys from PRIVATEKEYBLOB / PUBLICKEYBLOB, session keys
// from PLAINTEXTKEYBLOB or from a SIMPLEBLOB unwrapped with an RSA key.
#include "platform/LittleEndian.h"
#include "platform/crypt/BlobFields.h"
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/CryptHandleTable.h"
#include "platform/crypt/CryptProvider.h"
#include "platform/crypt/CryptRsaKey.h"
#include "platform/crypt/CryptSessionKey.h"
#include "platform/crypt/SecureBytes.h"
#include "platform/crypt/WinCrypt.h"

using namespace vmplat::crypt;

namespace {

// PLAINTEXTKEYBLOB: header, key length in bytes, key bytes.
DWORD ImportPlainText(const BYTE* data, DWORD size, ALG_ID alg, bool exportable, std::shared_ptr<CryptSessionKey>& out)
{
    if (size < kBlobHeaderSize + 4) return NTE_BAD_DATA;
    const DWORD keySize = vmplat::ReadLe<DWORD>(data + kBlobHeaderSize);
    if (keySize > size - kBlobHeaderSize - 4) return NTE_BAD_DATA;
    return CryptSessionKey::Create(alg, data + kBlobHeaderSize + 4, keySize, exportable, out);
}

// SIMPLEBLOB: header, the wrapping key's algorithm, then the session key
// encrypted with that RSA key, as long as its modulus.
DWORD ImportSimple(const BYTE* data, DWORD size, ALG_ID alg, const CryptRsaKey& wrapper, bool exportable,
                   std::shared_ptr<CryptSessionKey>& out)
{
    const DWORD area = wrapper.ModulusBytes();
    if (size < kBlobHeaderSize + 4 || size - kBlobHeaderSize - 4 < area) return NTE_BAD_DATA;
    if (vmplat::ReadLe<DWORD>(data + kBlobHeaderSize) != CALG_RSA_KEYX) return NTE_BAD_ALGID;
    SecureBytes key;
    if (const DWORD error = wrapper.Unwrap(data + kBlobHeaderSize + 4, key)) return error;
    // Only a key of exactly the algorithm's length is a key: anything else is
    // a wrong wrapping key or damaged data.
    if (key.size() != CryptSessionKey::KeyBytesOf(alg)) return NTE_BAD_DATA;
    return CryptSessionKey::Create(alg, key.data(), static_cast<DWORD>(key.size()), exportable, out);
}

}  // namespace

BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* data, DWORD dataLen, HCRYPTKEY hPubKey, DWORD flags, HCRYPTKEY* phKey)
{
    return CryptCall([&]() -> DWORD {
        if (phKey == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
        const auto provider = FindHandle<CryptProvider>(hProv);
        if (!provider) return NTE_BAD_UID;
        if ((flags & ~CRYPT_EXPORTABLE) != 0) return NTE_BAD_FLAGS;
        const bool exportable = (flags & CRYPT_EXPORTABLE) != 0;
        if (dataLen < kBlobHeaderSize) return NTE_BAD_DATA;
        const BLOBHEADER header = ReadBlobHeader(data);
        if (header.bVersion != CUR_BLOB_VERSION) return NTE_BAD_VER;
        if (!provider->SupportsAlgorithm(header.aiKeyAlg)) return NTE_BAD_ALGID;

        std::shared_ptr<CryptKey> key;
        switch (header.bType) {
        case PRIVATEKEYBLOB:
        case PUBLICKEYBLOB: {
            // Private blobs encrypted with a session key are not offered.
            if (hPubKey != nullptr) return NTE_BAD_KEY;
            std::shared_ptr<CryptRsaKey> rsa;
            if (const DWORD error = CryptRsaKey::ImportBlob(data, dataLen, exportable, rsa)) return error;
            key = std::move(rsa);
            break;
        }
        case PLAINTEXTKEYBLOB: {
            if (hPubKey != nullptr) return NTE_BAD_KEY;
            std::shared_ptr<CryptSessionKey> session;
            if (const DWORD error = ImportPlainText(data, dataLen, header.aiKeyAlg, exportable, session)) return error;
            key = std::move(session);
            break;
        }
        case SIMPLEBLOB: {
            if (CryptSessionKey::KeyBytesOf(header.aiKeyAlg) == 0) return NTE_BAD_ALGID;
            const auto wrapper = FindHandle<CryptRsaKey>(hPubKey);
            if (!wrapper) return NTE_BAD_KEY;
            std::shared_ptr<CryptSessionKey> session;
            if (const DWORD error = ImportSimple(data, dataLen, header.aiKeyAlg, *wrapper, exportable, session))
                return error;
            key = std::move(session);
            break;
        }
        default: return NTE_BAD_TYPE;
        }
        *phKey = AddHandle<HCRYPTKEY>(std::move(key));
        return 0;
    });
}
