// The RSA key-exchange key of a smart card's certificate. Wrapping uses the
// certificate's public key in the stand-in; unwrapping runs on the card, so
// the private key never leaves it. The key cannot be exported.
#pragma once

#include "platform/crypt/CryptKey.h"
#include "platform/crypt/CryptRsaKey.h"
#include "platform/crypt/SmartCardToken.h"

#include <memory>

namespace vmplat::crypt {

class CryptCardRsaKey final : public CryptKey {
public:
    // The key of the card object `key`, with the public key of the DER
    // certificate. NTE_BAD_KEY when the certificate holds no usable RSA key.
    static DWORD Create(const std::vector<BYTE>& certificate, std::shared_ptr<SmartCardToken> token,
                        CK_OBJECT_HANDLE key, std::shared_ptr<CryptCardRsaKey>& out);

    CryptCardRsaKey(std::shared_ptr<CryptRsaKey> publicKey, std::shared_ptr<SmartCardToken> token, CK_OBJECT_HANDLE key)
        : CryptKey(false), m_public(std::move(publicKey)), m_token(std::move(token)), m_key(key)
    {}

    ALG_ID AlgId() const override { return CALG_RSA_KEYX; }
    DWORD Encrypt(bool final, BYTE* data, DWORD* dataLen, DWORD bufLen) override;
    DWORD Decrypt(bool final, BYTE* data, DWORD* dataLen) override;
    DWORD GetParam(DWORD param, BYTE* data, DWORD* dataLen) override;
    DWORD SetParam(DWORD param, const BYTE* data) override;

private:
    std::shared_ptr<CryptRsaKey> m_public;
    std::shared_ptr<SmartCardToken> m_token;
    CK_OBJECT_HANDLE m_key;
};

}  // namespace vmplat::crypt
