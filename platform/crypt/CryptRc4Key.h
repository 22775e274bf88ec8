// An RC4 key: a stream cipher working in place, with CryptoAPI's habit of
// starting the key stream afresh after a call with Final TRUE. RC4 comes from
// OpenSSL's legacy provider (platform/crypt/LegacyCiphers.h).
#pragma once

#include "platform/GoStdMutex.h"
#include "platform/crypt/CryptKey.h"
#include "platform/crypt/OpenSslHandles.h"
#include "platform/crypt/SecureBytes.h"

#include <memory>

namespace vmplat::crypt {

class CryptRc4Key final : public CryptKey {
public:
    // The key bytes as RC4 takes them (salt included); effectiveBits is the
    // length KP_KEYLEN reports.
    static DWORD Create(const BYTE* key, DWORD size, DWORD effectiveBits, bool exportable,
                        std::shared_ptr<CryptRc4Key>& out);

    CryptRc4Key(DWORD effectiveBits, bool exportable) : CryptKey(exportable), m_effectiveBits(effectiveBits) {}

    ALG_ID AlgId() const override { return CALG_RC4; }
    DWORD Encrypt(bool final, BYTE* data, DWORD* dataLen, DWORD bufLen) override;
    DWORD Decrypt(bool final, BYTE* data, DWORD* dataLen) override;
    DWORD GetParam(DWORD param, BYTE* data, DWORD* dataLen) override;
    DWORD SetParam(DWORD param, const BYTE* data) override;

private:
    DWORD Start() REQUIRES(m_mutex);
    DWORD Crypt(bool final, BYTE* data, DWORD size);

    DWORD m_effectiveBits;
    CGoStdMutex m_mutex;
    SecureBytes m_key GUARDED_BY(m_mutex);
    EvpCipherCtxPtr m_ctx GUARDED_BY(m_mutex);
};

}  // namespace vmplat::crypt
