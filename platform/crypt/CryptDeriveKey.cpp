// CryptDeriveKey: RC4 keys from a hash value, by the base provider's rule.
#include "platform/WinError.h"
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/CryptHandleTable.h"
#include "platform/crypt/CryptProvider.h"
#include "platform/crypt/CryptRc4Key.h"
#include "platform/crypt/SecureBytes.h"
#include "platform/crypt/WinCrypt.h"

#include <algorithm>

namespace vc = vmplat::crypt;

namespace {

// The derived key is salted with zero bytes up to this length.
constexpr DWORD kSaltedKeyBytes = 16;

// The hash value, which finishes the hash.
DWORD ReadHashValue(HCRYPTHASH hash, vc::SecureBytes& value)
{
    // HP_HASHSIZE reports the digest length without finishing the hash, so the buffer can be sized
    // before the value is read.
    DWORD size = 0;
    DWORD sizeLen = sizeof size;
    if (!CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLen, 0)) return GetLastError();
    value.assign(size, 0);
    if (!CryptGetHashParam(hash, HP_HASHVAL, value.data(), &size, 0)) return GetLastError();
    return 0;
}

}  // namespace

BOOL CryptDeriveKey(HCRYPTPROV hProv, ALG_ID algId, HCRYPTHASH hBaseData, DWORD flags, HCRYPTKEY* phKey)
{
    return vc::CryptCall([&]() -> DWORD {
        if (phKey == nullptr) return ERROR_INVALID_PARAMETER;
        const auto provider = vc::FindHandle<vc::CryptProvider>(hProv);
        if (!provider) return NTE_BAD_UID;
        if (algId != CALG_RC4 || !provider->SupportsAlgorithm(algId)) return NTE_BAD_ALGID;
        // Only CRYPT_EXPORTABLE may be set in the low 16 bits. The high 16 bits carry the key
        // length, so 0x00380000 asks for 56 bits.
        if ((flags & 0xFFFFu & ~CRYPT_EXPORTABLE) != 0) return NTE_BAD_FLAGS;
        // A zero length takes the provider's default: 40 bits on the base provider and 128
        // otherwise.
        const DWORD bits = (flags >> 16) != 0 ? flags >> 16 : provider->DefaultRc4Bits();
        if (bits < 40 || bits > provider->MaxRc4Bits() || bits % 8 != 0) return NTE_BAD_FLAGS;

        vc::SecureBytes hashValue;
        if (const DWORD error = ReadHashValue(hBaseData, hashValue)) return error;
        // A 128-bit key needs 16 hash bytes. MD5 gives exactly 16 and SHA-1 gives 20, so either
        // hash can key any allowed length.
        if (hashValue.size() < bits / 8) return NTE_BAD_LEN;
        // With 40 bits, the first 5 hash bytes lead and 11 zero bytes follow, so RC4 is keyed with
        // 16 bytes while KP_KEYLEN still reports 40.
        vc::SecureBytes key(kSaltedKeyBytes, 0);
        std::copy(hashValue.begin(), hashValue.begin() + bits / 8, key.begin());

        std::shared_ptr<vc::CryptRc4Key> made;
        const bool exportable = (flags & CRYPT_EXPORTABLE) != 0;
        if (const DWORD error = vc::CryptRc4Key::Create(key.data(), kSaltedKeyBytes, bits, exportable, made))
            return error;
        *phKey = AddHandle<HCRYPTKEY>(std::move(made));
        return 0;
    });
}
