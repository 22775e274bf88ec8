// A provider context. An ephemeral one holds no keys; it only decides which
// algorithms the keys made or imported on it may use. A smart card's context
// holds the card, and the context of a card certificate's private key holds
// that key as its user key too.
#pragma once

#include "platform/crypt/CryptKey.h"
#include "platform/crypt/CryptObject.h"
#include "platform/crypt/SmartCardToken.h"
#include "platform/crypt/WinCrypt.h"

#include <memory>

namespace vmplat::crypt {

class CryptProvider final : public CryptObject {
public:
    explicit CryptProvider(DWORD provType, bool base = false) : m_provType(provType), m_base(base) {}
    CryptProvider(std::shared_ptr<SmartCardToken> card, std::shared_ptr<CryptKey> userKey)
        : m_provType(PROV_RSA_FULL), m_base(false), m_card(std::move(card)), m_userKey(std::move(userKey))
    {}

    const std::shared_ptr<SmartCardToken>& Card() const { return m_card; }
    const std::shared_ptr<CryptKey>& UserKey() const { return m_userKey; }

    // The enhanced RSA provider predates AES; the AES provider has both. The
    // base provider has neither 3DES nor AES.
    bool SupportsAlgorithm(ALG_ID alg) const
    {
        switch (alg) {
        case CALG_RSA_KEYX:
        case CALG_RC4:
        case CALG_SHA1:
        case CALG_MD5: return true;
        case CALG_3DES: return !m_base;
        case CALG_AES_256: return m_provType == PROV_RSA_AES;
        default: return false;
        }
    }

    // RC4 key lengths in bits: the base provider's export-grade 40 to 56,
    // the others' 40 to 128.
    DWORD DefaultRc4Bits() const { return m_base ? 40 : 128; }
    DWORD MaxRc4Bits() const { return m_base ? 56 : 128; }

private:
    DWORD m_provType;
    bool m_base;
    std::shared_ptr<SmartCardToken> m_card;
    std::shared_ptr<CryptKey> m_userKey;
};

}  // namespace vmplat::crypt
