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

namespace vc = vmplat::crypt;

namespace {

// PLAINTEXTKEYBLOB: header, key length in bytes, key bytes.
DWORD ImportPlainText(const BYTE* data, DWORD size, ALG_ID alg, bool exportable,
                      std::shared_ptr<vc::CryptSessionKey>& out)
{
    if (size < vc::kBlobHeaderSize + 4) return NTE_BAD_DATA;
    const DWORD keySize = vmplat::ReadLe<DWORD>(data + vc::kBlobHeaderSize);
    if (keySize > size - vc::kBlobHeaderSize - 4) return NTE_BAD_DATA;
    return vc::CryptSessionKey::Create(alg, data + vc::kBlobHeaderSize + 4, keySize, exportable, out);
}

// SIMPLEBLOB: header, the wrapping key's algorithm, then the session key
// encrypted with that RSA key, as long as its modulus.
DWORD ImportSimple(const BYTE* data, DWORD size, ALG_ID alg, const vc::CryptRsaKey& wrapper, bool exportable,
                   std::shared_ptr<vc::CryptSessionKey>& out)
{
    const DWORD area = wrapper.ModulusBytes();
    if (size < vc::kBlobHeaderSize + 4 || size - vc::kBlobHeaderSize - 4 < area) return NTE_BAD_DATA;
    if (vmplat::ReadLe<DWORD>(data + vc::kBlobHeaderSize) != CALG_RSA_KEYX) return NTE_BAD_ALGID;
    vc::SecureBytes key;
    if (const DWORD error = wrapper.Unwrap(data + vc::kBlobHeaderSize + 4, key)) return error;
    // Only a key of exactly the algorithm's length is a key: anything else is
    // a wrong wrapping key or damaged data.
    if (key.size() != vc::CryptSessionKey::KeyBytesOf(alg)) return NTE_BAD_DATA;
    return vc::CryptSessionKey::Create(alg, key.data(), static_cast<DWORD>(key.size()), exportable, out);
}

}  // namespace

BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* data, DWORD dataLen, HCRYPTKEY hPubKey, DWORD flags, HCRYPTKEY* phKey)
{
    return vc::CryptCall([&]() -> DWORD {
        if (phKey == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
        const auto provider = vc::FindHandle<vc::CryptProvider>(hProv);
        if (!provider) return NTE_BAD_UID;
        if ((flags & ~CRYPT_EXPORTABLE) != 0) return NTE_BAD_FLAGS;
        const bool exportable = (flags & CRYPT_EXPORTABLE) != 0;
        if (dataLen < vc::kBlobHeaderSize) return NTE_BAD_DATA;
        const BLOBHEADER header = vc::ReadBlobHeader(data);
        if (header.bVersion != CUR_BLOB_VERSION) return NTE_BAD_VER;
        if (!provider->SupportsAlgorithm(header.aiKeyAlg)) return NTE_BAD_ALGID;

        std::shared_ptr<vc::CryptKey> key;
        switch (header.bType) {
        case PRIVATEKEYBLOB:
        case PUBLICKEYBLOB: {
            // Private blobs encrypted with a session key are not offered.
            if (hPubKey != nullptr) return NTE_BAD_KEY;
            std::shared_ptr<vc::CryptRsaKey> rsa;
            if (const DWORD error = vc::CryptRsaKey::ImportBlob(data, dataLen, exportable, rsa)) return error;
            key = std::move(rsa);
            break;
        }
        case PLAINTEXTKEYBLOB: {
            if (hPubKey != nullptr) return NTE_BAD_KEY;
            std::shared_ptr<vc::CryptSessionKey> session;
            if (const DWORD error = ImportPlainText(data, dataLen, header.aiKeyAlg, exportable, session)) return error;
            key = std::move(session);
            break;
        }
        case SIMPLEBLOB: {
            if (vc::CryptSessionKey::KeyBytesOf(header.aiKeyAlg) == 0) return NTE_BAD_ALGID;
            const auto wrapper = vc::FindHandle<vc::CryptRsaKey>(hPubKey);
            if (!wrapper) return NTE_BAD_KEY;
            std::shared_ptr<vc::CryptSessionKey> session;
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
