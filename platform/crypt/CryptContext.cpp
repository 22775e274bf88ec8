// Provider contexts: acquisition, release, and what a context offers by
// itself (random bytes; no key pair of its own).
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/CryptHandleTable.h"
#include "platform/crypt/CryptProvider.h"
#include "platform/crypt/WinCrypt.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include <openssl/rand.h>

using namespace vmplat::crypt;

namespace {

struct KnownProvider {
    const wchar_t* name;
    DWORD type;
    bool base;
};

constexpr KnownProvider kKnownProviders[] = {
    {MS_DEF_PROV_W, PROV_RSA_FULL, true},
    {MS_ENHANCED_PROV_W, PROV_RSA_FULL, false},
    {MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, false},
    {MS_ENH_RSA_AES_PROV_XP_W, PROV_RSA_AES, false},
};

// Without a name the type's default provider, an enhanced one, answers.
DWORD CheckProvider(const wchar_t* provider, DWORD provType, bool& base)
{
    base = false;
    if (provider == nullptr) return provType == PROV_RSA_FULL || provType == PROV_RSA_AES ? 0 : NTE_PROV_TYPE_NOT_DEF;
    const std::wstring_view name(provider);
    const auto* known = std::find_if(std::begin(kKnownProviders), std::end(kKnownProviders),
                                     [name](const KnownProvider& p) { return name == p.name; });
    // Any other provider would be a smart card's, and there is no card.
    if (known == std::end(kKnownProviders)) return SCARD_E_NO_SMARTCARD;
    base = known->base;
    return known->type == provType ? 0 : NTE_PROV_TYPE_NO_MATCH;
}

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const wchar_t* container, const wchar_t* provider, DWORD provType,
                          DWORD flags)
{
    return CryptCall([&]() -> DWORD {
        if (phProv == nullptr) return ERROR_INVALID_PARAMETER;
        bool base = false;
        if (const DWORD error = CheckProvider(provider, provType, base)) return error;
        if ((flags & ~(CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) != 0) return NTE_BAD_FLAGS;
        // Nothing is ever kept: only ephemeral contexts without a container.
        if ((flags & CRYPT_VERIFYCONTEXT) != CRYPT_VERIFYCONTEXT) return NTE_BAD_KEYSET;
        if (container != nullptr && *container != L'\0') return NTE_BAD_FLAGS;
        *phProv = AddHandle<HCRYPTPROV>(std::make_shared<CryptProvider>(provType, base));
        return 0;
    });
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD flags)
{
    return CryptCall([&]() -> DWORD {
        if (flags != 0) return NTE_BAD_FLAGS;
        return TakeHandle<CryptProvider>(hProv) ? 0 : NTE_BAD_UID;
    });
}

BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD len, BYTE* buffer)
{
    return CryptCall([&]() -> DWORD {
        if (!FindHandle<CryptProvider>(hProv)) return NTE_BAD_UID;
        if (len != 0 && buffer == nullptr) return ERROR_INVALID_PARAMETER;
        for (DWORD done = 0; done < len;) {
            const DWORD piece = std::min<DWORD>(len - done, INT_MAX);
            if (RAND_bytes(buffer + done, static_cast<int>(piece)) != 1) return NTE_FAIL;
            done += piece;
        }
        return 0;
    });
}

BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD /*keySpec*/, HCRYPTKEY* phUserKey)
{
    return CryptCall([&]() -> DWORD {
        if (phUserKey == nullptr) return ERROR_INVALID_PARAMETER;
        return FindHandle<CryptProvider>(hProv) ? NTE_NO_KEY : NTE_BAD_UID;
    });
}
