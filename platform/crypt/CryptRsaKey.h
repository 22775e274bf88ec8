// An RSA key-exchange key (CALG_RSA_KEYX): a key pair, or a public key alone.
#pragma once

#include "platform/crypt/CryptKey.h"
#include "platform/crypt/OpenSslHandles.h"
#include "platform/crypt/SecureBytes.h"

#include <memory>

namespace vmplat::crypt {

class CryptRsaKey final : public CryptKey {
public:
    static DWORD Generate(DWORD bits, bool exportable, std::shared_ptr<CryptRsaKey>& out);
    // A whole PRIVATEKEYBLOB or PUBLICKEYBLOB, header included.
    static DWORD ImportBlob(const BYTE* blob, DWORD size, bool exportable, std::shared_ptr<CryptRsaKey>& out);
    DWORD ExportBlob(BYTE blobType, SecureBytes& out) const;

    DWORD ModulusBytes() const { return m_bits / 8; }

    // PKCS#1 v1.5 type 2 encryption of `size` bytes; `out` receives
    // ModulusBytes() bytes, least significant first.
    DWORD Wrap(const BYTE* in, DWORD size, BYTE* out) const;
    // The reverse: `in` holds ModulusBytes() bytes, least significant first.
    // Fails for a key other than the one that wrapped.
    DWORD Unwrap(const BYTE* in, SecureBytes& out) const;

    ALG_ID AlgId() const override { return CALG_RSA_KEYX; }
    DWORD Encrypt(bool final, BYTE* data, DWORD* dataLen, DWORD bufLen) override;
    DWORD Decrypt(bool final, BYTE* data, DWORD* dataLen) override;
    DWORD GetParam(DWORD param, BYTE* data, DWORD* dataLen) override;
    DWORD SetParam(DWORD param, const BYTE* data) override;

    CryptRsaKey(EvpPkeyPtr key, DWORD bits, bool hasPrivate, bool exportable);

private:
    EvpPkeyPtr m_key;
    DWORD m_bits;
    bool m_hasPrivate;
};

}  // namespace vmplat::crypt
