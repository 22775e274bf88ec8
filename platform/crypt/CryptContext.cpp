// Provider contexts: acquisition, release, and what a context offers by
// itself (random bytes; a card's certificate store; the key pair of a card
// certificate's context).
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/CryptCertStore.h"
#include "platform/crypt/CryptHandleTable.h"
#include "platform/crypt/CryptProvider.h"
#include "platform/crypt/SmartCardToken.h"
#include "platform/crypt/WinCrypt.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include <openssl/rand.h>

namespace vc = vmplat::crypt;

namespace {

// base is true only for the one base provider in the table. It is handed on to the provider object
// together with the type.
struct KnownProvider {
    const wchar_t* name;
    DWORD type;
    bool base;
};

// Names are matched by exact wstring_view equality, case included.
constexpr KnownProvider kKnownProviders[] = {
    {MS_DEF_PROV_W, PROV_RSA_FULL, true},
    {MS_ENHANCED_PROV_W, PROV_RSA_FULL, false},
    {MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, false},
    {MS_ENH_RSA_AES_PROV_XP_W, PROV_RSA_AES, false},
};

// Without a name the type's default provider, an enhanced one, answers.
// Any other name is a smart card's provider (`card`).
DWORD CheckProvider(const wchar_t* provider, DWORD provType, bool& base, bool& card)
{
    base = false;
    card = false;
    // A null name accepts only PROV_RSA_FULL and PROV_RSA_AES, and it leaves base false.
    if (provider == nullptr) return provType == PROV_RSA_FULL || provType == PROV_RSA_AES ? 0 : NTE_PROV_TYPE_NOT_DEF;
    const std::wstring_view name(provider);
    const auto* known = std::find_if(std::begin(kKnownProviders), std::end(kKnownProviders),
                                     [name](const KnownProvider& p) { return name == p.name; });
    if (known == std::end(kKnownProviders)) {
        // An unknown name gets no further check: any spelling takes the card path, which allows
        // only PROV_RSA_FULL.
        card = true;
        return provType == PROV_RSA_FULL ? 0 : NTE_PROV_TYPE_NO_MATCH;
    }
    base = known->base;
    return known->type == provType ? 0 : NTE_PROV_TYPE_NO_MATCH;
}

// A card's context: its default key container, the first card present.
DWORD AcquireCard(const wchar_t* container, DWORD flags, HCRYPTPROV* phProv)
{
    // Only CRYPT_SILENT is allowed. A named container is refused, so only the default container is
    // ever served.
    if ((flags & ~CRYPT_SILENT) != 0) return NTE_BAD_FLAGS;
    if (container != nullptr && *container != L'\0') return NTE_BAD_KEYSET;
    std::shared_ptr<vc::SmartCardToken> card;
    // The silent bit is passed on to the card opening, and its error number is returned unchanged.
    if (const DWORD error = vc::SmartCardToken::Open((flags & CRYPT_SILENT) != 0, card)) return error;
    *phProv = AddHandle<HCRYPTPROV>(std::make_shared<vc::CryptProvider>(std::move(card), nullptr));
    return 0;
}

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const wchar_t* container, const wchar_t* provider, DWORD provType,
                          DWORD flags)
{
    return vc::CryptCall([&]() -> DWORD {
        if (phProv == nullptr) return ERROR_INVALID_PARAMETER;
        bool base = false;
        bool card = false;
        if (const DWORD error = CheckProvider(provider, provType, base, card)) return error;
        if (card) return AcquireCard(container, flags, phProv);
        // The checks run in a fixed order, and that order decides which error a caller sees. Stray
        // flags fail first with NTE_BAD_FLAGS. A missing CRYPT_VERIFYCONTEXT fails next with
        // NTE_BAD_KEYSET. A named container fails last with NTE_BAD_FLAGS.
        if ((flags & ~(CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) != 0) return NTE_BAD_FLAGS;
        // Nothing is ever kept: only ephemeral contexts without a container.
        if ((flags & CRYPT_VERIFYCONTEXT) != CRYPT_VERIFYCONTEXT) return NTE_BAD_KEYSET;
        if (container != nullptr && *container != L'\0') return NTE_BAD_FLAGS;
        *phProv = AddHandle<HCRYPTPROV>(std::make_shared<vc::CryptProvider>(provType, base));
        return 0;
    });
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD flags)
{
    return vc::CryptCall([&]() -> DWORD {
        if (flags != 0) return NTE_BAD_FLAGS;
        return vc::TakeHandle<vc::CryptProvider>(hProv) ? 0 : NTE_BAD_UID;
    });
}

BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD len, BYTE* buffer)
{
    return vc::CryptCall([&]() -> DWORD {
        if (!vc::FindHandle<vc::CryptProvider>(hProv)) return NTE_BAD_UID;
        // A zero length with a null buffer succeeds without touching anything.
        if (len != 0 && buffer == nullptr) return ERROR_INVALID_PARAMETER;
        // RAND_bytes takes an int, so the DWORD length is fed in pieces of at most INT_MAX. For
        // example, 3,000,000,000 bytes go as 2,147,483,647 and then 852,516,353. A failed piece
        // stops the loop and leaves the earlier pieces written.
        for (DWORD done = 0; done < len;) {
            const DWORD piece = std::min<DWORD>(len - done, INT_MAX);
            if (RAND_bytes(buffer + done, static_cast<int>(piece)) != 1) return NTE_FAIL;
            done += piece;
        }
        return 0;
    });
}

BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD keySpec, HCRYPTKEY* phUserKey)
{
    return vc::CryptCall([&]() -> DWORD {
        if (phUserKey == nullptr) return ERROR_INVALID_PARAMETER;
        const auto provider = vc::FindHandle<vc::CryptProvider>(hProv);
        if (!provider) return NTE_BAD_UID;
        // Only a provider opened through a certificate's private key holds a user key, and only
        // AT_KEYEXCHANGE names it. Plain and card-only contexts give NTE_NO_KEY. Each call adds a
        // new handle to the same shared key.
        if (!provider->UserKey() || keySpec != AT_KEYEXCHANGE) return NTE_NO_KEY;
        *phUserKey = AddHandle<HCRYPTKEY>(provider->UserKey());
        return 0;
    });
}

BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD param, BYTE* data, DWORD* dataLen, DWORD flags)
{
    return vc::CryptCall([&]() -> DWORD {
        const auto provider = vc::FindHandle<vc::CryptProvider>(hProv);
        if (!provider) return NTE_BAD_UID;
        if (dataLen == nullptr) return ERROR_INVALID_PARAMETER;
        if (flags != 0) return NTE_BAD_FLAGS;
        // Only PP_USER_CERTSTORE is answered, and only for a context that has a card.
        if (param != PP_USER_CERTSTORE || !provider->Card()) return NTE_BAD_TYPE;
        // A null buffer asks for the size, and a short buffer gets ERROR_MORE_DATA. The card is
        // listed only once the buffer can hold a handle, so a size query opens no store.
        if (data == nullptr || *dataLen < sizeof(HCERTSTORE)) {
            const bool tooSmall = data != nullptr;
            *dataLen = sizeof(HCERTSTORE);
            return tooSmall ? ERROR_MORE_DATA : 0;
        }
        std::vector<vc::TokenCertificate> certificates;
        if (const DWORD error = provider->Card()->ListCertificates(certificates)) return error;
        // Each call lists the card again and makes a new store handle holding a snapshot of the
        // certificates. The caller closes it with CertCloseStore.
        const HCERTSTORE store =
            AddHandle<HCERTSTORE>(std::make_shared<vc::CryptCertStore>(provider->Card(), std::move(certificates)));
        // data is a BYTE buffer with no alignment promised for a pointer, so the handle is copied
        // byte-wise.
        std::memcpy(data, &store, sizeof store);
        *dataLen = sizeof store;
        return 0;
    });
}
