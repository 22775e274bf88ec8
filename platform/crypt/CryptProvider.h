// An ephemeral provider context. It holds no keys; it only decides which
// algorithms the keys made or imported on it may use.
#pragma once

#include "platform/crypt/CryptObject.h"
#include "platform/crypt/WinCrypt.h"

namespace vmplat::crypt {

class CryptProvider final : public CryptObject {
public:
    explicit CryptProvider(DWORD provType) : m_provType(provType) {}

    // The enhanced RSA provider predates AES; the AES provider has both.
    bool SupportsAlgorithm(ALG_ID alg) const
    {
        switch (alg) {
        case CALG_RSA_KEYX:
        case CALG_3DES:
        case CALG_SHA1:
        case CALG_MD5: return true;
        case CALG_AES_256: return m_provType == PROV_RSA_AES;
        default: return false;
        }
    }

private:
    DWORD m_provType;
};

}  // namespace vmplat::crypt
