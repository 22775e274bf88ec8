// Key handles: generation, destruction, parameters, encryption and
// decryption. Import and export live in their own files.
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/CryptHandleTable.h"
#include "platform/crypt/CryptProvider.h"
#include "platform/crypt/CryptRsaKey.h"
#include "platform/crypt/CryptSessionKey.h"
#include "platform/crypt/WinCrypt.h"

namespace vc = vmplat::crypt;

namespace {

// This RSA modulus length is used when the high 16 bits of the flags are zero.
constexpr DWORD kDefaultRsaBits = 1024;

}  // namespace

BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID algId, DWORD flags, HCRYPTKEY* phKey)
{
    return vc::CryptCall([&]() -> DWORD {
        if (phKey == nullptr) return ERROR_INVALID_PARAMETER;
        const auto provider = vc::FindHandle<vc::CryptProvider>(hProv);
        if (!provider) return NTE_BAD_UID;
        if (!provider->SupportsAlgorithm(algId)) return NTE_BAD_ALGID;
        // The low 16 bits may hold only CRYPT_EXPORTABLE, and the high 16 bits give the key
        // length. For example, 0x08000001 asks for an exportable 2048-bit key.
        if ((flags & 0xFFFFu & ~CRYPT_EXPORTABLE) != 0) return NTE_BAD_FLAGS;
        const bool exportable = (flags & CRYPT_EXPORTABLE) != 0;
        const DWORD bits = flags >> 16;

        std::shared_ptr<vc::CryptKey> key;
        // RSA falls back to 1024 bits when no length is given. Session keys receive the length as
        // given, zero included.
        if (algId == CALG_RSA_KEYX) {
            std::shared_ptr<vc::CryptRsaKey> rsa;
            if (const DWORD error = vc::CryptRsaKey::Generate(bits == 0 ? kDefaultRsaBits : bits, exportable, rsa))
                return error;
            key = std::move(rsa);
        } else {
            std::shared_ptr<vc::CryptSessionKey> session;
            if (const DWORD error = vc::CryptSessionKey::Generate(algId, bits, exportable, session)) return error;
            key = std::move(session);
        }
        *phKey = AddHandle<HCRYPTKEY>(std::move(key));
        return 0;
    });
}

BOOL CryptDestroyKey(HCRYPTKEY hKey)
{
    // Removes the handle only if it names a key. A hash or provider handle gives NTE_BAD_KEY and
    // is left in place.
    return vc::CryptCall([&]() -> DWORD { return vc::TakeHandle<vc::CryptKey>(hKey) ? 0 : NTE_BAD_KEY; });
}

BOOL CryptDuplicateKey(HCRYPTKEY hKey, DWORD* reserved, DWORD flags, HCRYPTKEY* phKey)
{
    return vc::CryptCall([&]() -> DWORD {
        if (phKey == nullptr || reserved != nullptr) return ERROR_INVALID_PARAMETER;
        if (flags != 0) return NTE_BAD_FLAGS;
        const auto key = vc::FindHandle<vc::CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        // Only RSA keys can be duplicated. The new handle shares the same key object, so both
        // handles see one key, and destroying either handle leaves the other working.
        if (key->AlgId() != CALG_RSA_KEYX) return NTE_BAD_TYPE;
        *phKey = AddHandle<HCRYPTKEY>(key);
        return 0;
    });
}

BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD param, BYTE* data, DWORD* dataLen, DWORD flags)
{
    return vc::CryptCall([&]() -> DWORD {
        const auto key = vc::FindHandle<vc::CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        if (flags != 0) return NTE_BAD_FLAGS;
        return key->GetParam(param, data, dataLen);
    });
}

BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD param, const BYTE* data, DWORD flags)
{
    return vc::CryptCall([&]() -> DWORD {
        const auto key = vc::FindHandle<vc::CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        if (flags != 0) return NTE_BAD_FLAGS;
        return key->SetParam(param, data);
    });
}

BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLen, DWORD bufLen)
{
    return vc::CryptCall([&]() -> DWORD {
        const auto key = vc::FindHandle<vc::CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        // Hashing alongside and OAEP are not offered.
        if (hHash != nullptr) return NTE_BAD_HASH;
        if (flags != 0) return NTE_BAD_FLAGS;
        return key->Encrypt(final != FALSE, data, dataLen, bufLen);
    });
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLen)
{
    return vc::CryptCall([&]() -> DWORD {
        const auto key = vc::FindHandle<vc::CryptKey>(hKey);
        if (!key) return NTE_BAD_KEY;
        // Takes the same restrictions as CryptEncrypt: no hash alongside and no flags.
        if (hHash != nullptr) return NTE_BAD_HASH;
        if (flags != 0) return NTE_BAD_FLAGS;
        return key->Decrypt(final != FALSE, data, dataLen);
    });
}
