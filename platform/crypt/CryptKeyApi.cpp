// Key handles: generation, destruction, parameters, encryption and
// decryption. Import and export live in their own files.
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/CryptHandleTable.h"
#include "platform/crypt/CryptProvider.h"
#include "platform/crypt/CryptRsaKey.h"
#include "platform/crypt/CryptSessionKey.h"
#include "platform/crypt/WinCrypt.h"

using namespace vmplat::crypt;

namespace {

constexpr DWORD kDefaultRsaBits = 1024;

}  // namespace

BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID algId, DWORD flags, HCRYPTKEY* phKey)
{
    return CryptCall([&]() -> DWORD {
        if (phKey == nullptr) return ERROR_INVALID_PARAMETER;
        const auto provider = FindHandle<CryptProvider>(hProv);
        if (!provider) return NTE_BAD_UID;
        if (!provider->SupportsAlgorithm(algId)) return NTE_BAD_ALGID;
        if ((flags & 0xFFFFu & ~CRYPT_EXPORTABLE) != 0) return NTE_BAD_FLAGS;
        const bool exportable = (flags & CRYPT_EXPORTABLE) != 0;
        const DWORD bits = flags >> 16;

        std::shared_ptr<CryptKey> key;
        if (algId == CALG_RSA_KEYX) {
            std::shared_ptr<CryptRsaKey> rsa;
            if (const DWORD error = CryptRsaKey::Generate(bits == 0 ? kDefaultRsaBits : bits, exportable, rsa))
                return error;
            key = std::move(rsa);
        } else {
            std::shared_ptr<CryptSessionKey> session;
            if (const DWORD error = CryptSessionKey::Generate(algId, bits, exportable, session)) return error;
            key = std::move(session);
        }
        *phKey = AddHandle<HCRYPTKEY>(std::move(key));
        return 0;
    });
}

BOOL CryptDestroyKey(HCRYPTKEY hKey)
{
    return CryptCall([&]() -> DWORD { return TakeHandle<CryptKey>(hKey) ? 0 : NTE_BAD_KEY; });
}

BOOL CryptDuplicateKey(HCRYPTKEY hKey, DWORD* reserved, DWORD flags, HCRYPTKEY* phKey)
{
    return CryptCall([&]() -> DWORD {
        if (phKey == nullptr || reserved != nullptr) return ERROR_INVALID_PARAMETER;
        if (flags != 0) return NTE_BAD_FLAGS;
        const auto key = FindHandle<CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        if (key->AlgId() != CALG_RSA_KEYX) return NTE_BAD_TYPE;
        *phKey = AddHandle<HCRYPTKEY>(key);
        return 0;
    });
}

BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD param, BYTE* data, DWORD* dataLen, DWORD flags)
{
    return CryptCall([&]() -> DWORD {
        const auto key = FindHandle<CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        if (flags != 0) return NTE_BAD_FLAGS;
        return key->GetParam(param, data, dataLen);
    });
}

BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD param, const BYTE* data, DWORD flags)
{
    return CryptCall([&]() -> DWORD {
        const auto key = FindHandle<CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        if (flags != 0) return NTE_BAD_FLAGS;
        return key->SetParam(param, data);
    });
}

BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLen, DWORD bufLen)
{
    return CryptCall([&]() -> DWORD {
        const auto key = FindHandle<CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        // Hashing alongside and OAEP are not offered.
        if (hHash != nullptr) return NTE_BAD_HASH;
        if (flags != 0) return NTE_BAD_FLAGS;
        return key->Encrypt(final != FALSE, data, dataLen, bufLen);
    });
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLen)
{
    return CryptCall([&]() -> DWORD {
        const auto key = FindHandle<CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        if (hHash != nullptr) return NTE_BAD_HASH;
        if (flags != 0) return NTE_BAD_FLAGS;
        return key->Decrypt(final != FALSE, data, dataLen);
    });
}
