// An ephemeral provider context. It holds no keys; it only decides which
// algorithms the keys made or imported on it may use.
#pragma once

#include "platform/crypt/CryptObject.h"
#include "platform/crypt/WinCrypt.h"

namespace vmplat::crypt {

class CryptProvider final : public CryptObject {
public:
    explicit CryptProvider(DWORD provType, bool base = false) : m_provType(provType), m_base(base) {}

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
};

}  // namespace vmplat::crypt
